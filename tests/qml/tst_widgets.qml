import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "Widgets"
    when: windowShown
    width: 800
    height: 600

    Component { id: bannerComponent; StatusBanner { width: 300 } }
    Component { id: infoComponent; InfoRow { width: 400 } }
    Component { id: headerComponent; ColumnLayout { width: 700; PageHeader {} } }
    Component { id: illustrationComponent; TvIllustration {} }
    Component { id: tvIconComponent; TvIcon {} }
    Component { id: iconComponent; Icon {} }
    Component { id: compatibilityComponent; CompatibilityRow { width: 500 } }
    Component { id: spyComponent; SignalSpy {} }

    function init() {
        testHooks.setDark(false)
    }

    function texts(item) {
        const found = []
        const walk = i => {
            if (i.textFormat !== undefined && i.text !== undefined) found.push(i)
            for (let k = 0; k < i.children.length; ++k) walk(i.children[k])
        }
        walk(item)
        return found
    }

    function test_outside_text_is_shown_literally() {
        for (const [component, props] of [[bannerComponent, { text: "<b>x</b>" }],
                                          [infoComponent, { label: "<b>x</b>", value: "<i>y</i>" }],
                                          [compatibilityComponent, { title: "<b>x</b>", description: "<u>z</u>" }]]) {
            const widget = createTemporaryObject(component, testCase, props)
            for (const t of texts(widget)) compare(t.textFormat, Text.PlainText, t.text)
        }
    }

    function test_banner_tones_data() {
        return [
            { tag: "idle", tone: 0, marker: "muted", text: "ink" },
            { tag: "working", tone: 1, marker: "warning", text: "ink" },
            { tag: "done", tone: 2, marker: "success", text: "ink" },
            { tag: "failed", tone: 3, marker: "error", text: "error" },
        ]
    }

    // One banner through both themes: its colours follow a switch while it is shown.
    function test_banner_tones(data) {
        const banner = createTemporaryObject(bannerComponent, testCase, { text: "Ready", tone: data.tone })
        for (const dark of [false, true, false]) {
            testHooks.setDark(dark)
            verify(Qt.colorEqual(banner.children[0].color, Theme[data.marker]), "marker")
            verify(Qt.colorEqual(banner.children[1].color, Theme[data.text]), "text")
            compare(banner.height, 38)
        }
    }

    function test_banner_never_wraps() {
        const banner = createTemporaryObject(bannerComponent, testCase, { text: Array(40).fill("long").join(" ") })
        const message = banner.children[1]
        compare(message.elide, Text.ElideRight)
        compare(message.lineCount, 1)
        compare(message.x, 20)
        compare(message.width, 280)
        compare(banner.height, 38)
    }

    function test_info_row_columns() {
        const row = createTemporaryObject(infoComponent, testCase, { label: "A label far longer than its column", value: "v" })
        compare(row.height, 38)
        compare(row.children[0].width, 170)
        compare(row.children[1].x, 186)
    }

    function test_page_header_is_116_high() {
        const holder = createTemporaryObject(headerComponent, testCase)
        const header = holder.children[0]
        compare(header.number, "00")
        header.description = Array(30).fill("A description that wraps.").join(" ")
        holder.height = 400
        waitForRendering(holder)
        compare(header.height, 116)
    }

    function test_illustration_colour_and_proportion() {
        const art = createTemporaryObject(illustrationComponent, testCase)
        compare(art.width, 112)
        compare(art.height, 112 * 84 / 120)
        const drawing = art.children[0]
        verify(drawing.valid)
        verify(Qt.colorEqual(drawing.color, Theme.muted))
        compare(drawing.name, "tv-screen")
        art.artMode = true
        compare(drawing.name, "tv-art")
        art.connected = true
        verify(!Qt.colorEqual(drawing.color, Theme.ink), "the colour fades")
        tryVerify(() => Qt.colorEqual(drawing.color, Theme.ink), 10000)
    }

    function test_tv_icon_states_data() {
        return [
            { tag: "unreachable", props: { reachable: false, supportsArt: true, selected: true }, name: "tv-icon-offline", alpha: 140 },
            { tag: "reachable frame", props: { reachable: true, supportsArt: true }, name: "tv-icon-art", color: "muted" },
            { tag: "selected", props: { reachable: true, supportsArt: false, selected: true }, name: "tv-icon", color: "ink" },
        ]
    }

    function test_tv_icon_states(data) {
        const icon = createTemporaryObject(tvIconComponent, testCase, data.props)
        compare(icon.name, data.name)
        verify(icon.valid)
        if (data.alpha) compare(Math.round(icon.color.a * 255), data.alpha)
        else verify(Qt.colorEqual(icon.color, Theme[data.color]))
    }

    function test_every_icon_file_loads() {
        for (const name of ["check", "close", "trash", "tv-art", "tv-screen", "tv-icon", "tv-icon-art", "tv-icon-offline"]) {
            const icon = createTemporaryObject(iconComponent, testCase, { name: name })
            verify(icon.valid, name)
        }
        verify(!createTemporaryObject(iconComponent, testCase, { name: "no-such-icon" }).valid)
    }

    Component {
        id: hostComponent
        Window { width: 100; height: 100; visible: true; color: "#ffffff" }
    }

    Component { id: plainTextComponent; PlainText {} }

    // A text draws nothing above or below the row it is given: not the accents stacked
    // on a name, not lines beyond the first.
    function test_plain_text_stays_in_its_row() {
        const host = createTemporaryObject(hostComponent, testCase)
        let marks = "x"
        for (let c = 0x300; c < 0x315; ++c) marks += String.fromCharCode(c)
        const text = createTemporaryObject(plainTextComponent, host.contentItem,
                                           { y: 40, width: 80, height: 20, text: marks + "\nsecond\nthird",
                                             color: "#000000" })
        waitForRendering(text)
        const image = grabImage(host.contentItem)
        let inside = 0
        for (let y = 0; y < 100; ++y) {
            for (let x = 0; x < 100; ++x) {
                const p = image.pixel(x, y)
                if (p.r > 0.6) continue
                if (y < text.y || y >= text.y + text.height) fail("ink outside the row at " + x + "," + y)
                ++inside
            }
        }
        verify(inside > 0, "the text itself is drawn")
    }

    function test_icon_draws_in_its_colour() {
        const host = createTemporaryObject(hostComponent, testCase)
        const icon = createTemporaryObject(iconComponent, host.contentItem, { name: "close", size: 24, color: "#ff0000" })
        waitForRendering(icon)
        const image = grabImage(icon)
        // The X crosses the centre.
        const centre = image.pixel(12, 12)
        verify(centre.r > 0.8 && centre.g < 0.2 && centre.b < 0.2, "red at the centre: " + centre)
        const corner = image.pixel(1, 12)
        verify(corner.r > 0.9 && corner.g > 0.9, "nothing drawn off the strokes: " + corner)
    }

    Component {
        id: cutLineHostComponent
        Window {
            width: 400
            height: 120
            visible: true
            property alias line: line
            property alias button: button
            CutLine { id: line; x: 20; y: 30; width: 200; height: 38; verticalAlignment: Text.AlignVCenter }
            // Something else to press: it takes no focus.
            ActionButton { id: button; x: 250; y: 30; text: "Retry" }
        }
    }

    // A line too long for its width is cut: the pointer resting on it shows the whole
    // text as the hint, and a drag selects it past the cut, to be copied; nothing of
    // the line moves or grows. A line that fits shows no hint.
    function test_a_cut_line_shows_and_gives_its_whole_text_data() {
        const cause = "Connecting to 127.0.0.8 on port 8002: the TV did not answer the Art channel, connection refused"
        return [
            { tag: "cut", text: cause, cut: true },
            { tag: "fits", text: "Connection refused", cut: false },
        ]
    }
    function test_a_cut_line_shows_and_gives_its_whole_text(data) {
        testHooks.resetHint()
        testHooks.setHintDelay(1)
        testHooks.clearClipboard()
        const host = createTemporaryObject(cutLineHostComponent, testCase)
        const line = host.line
        line.text = data.text
        waitForRendering(host.contentItem)
        compare(line.truncated, data.cut)
        compare(line.lineCount, 1)
        compare(line.Accessible.name, data.text)
        testHooks.hover(line, 50, 19)
        if (data.cut) {
            tryVerify(() => HintState.visible && HintState.delayElapsed, 10000, "the hint shows")
            compare(HintState.text, data.text)
            compare(HintState.x, 20)
            compare(HintState.y, 30 + 38)
            // Another text while the pointer rests: the hint follows it.
            line.text = data.text + ", twice"
            compare(HintState.text, line.text)
            line.text = data.text
            // Hidden under the resting pointer (a status place that no longer shows it):
            // its hint goes with it.
            line.visible = false
            verify(!HintState.visible, "a hidden line keeps no hint")
            line.visible = true
        } else {
            wait(50)
            verify(!HintState.visible, "no hint for a line that fits")
        }
        const before = [line.x, line.y, line.width, line.height]
        mouseDrag(line, 2, 19, 400, 0)
        tryVerify(() => line.selectedText.length > 0, 10000, "a drag selects")
        compare([line.x, line.y, line.width, line.height], before)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(testHooks.clipboardText(), data.text, "the whole text is copied")
        testHooks.hover(host.contentItem, 390, 110)
        tryVerify(() => !HintState.visible, 10000, "the hint goes with the pointer")
        testHooks.setHintDelay(400)
    }

    // Selected by a drag past its cut, the line shows the end of its text: it shows from
    // its start again, as before the drag, once the selection is gone (a click on it) or
    // once a press lands anywhere else, which still reaches what it lands on.
    function test_a_cut_line_shows_from_its_start_again_data() {
        return [
            { tag: "a click on the line", at: "line" },
            { tag: "a press on a button", at: "button" },
            { tag: "a press on nothing", at: "window" },
        ]
    }
    function test_a_cut_line_shows_from_its_start_again(data) {
        testHooks.clearClipboard()
        const host = createTemporaryObject(cutLineHostComponent, testCase)
        const line = host.line
        line.text = "Connecting to 127.0.0.8 on port 8002: the TV did not answer the Art channel, connection refused"
        waitForRendering(host.contentItem)
        verify(line.truncated)
        const before = grabImage(line)
        const clicks = createTemporaryObject(spyComponent, testCase, { target: host.button, signalName: "clicked" })
        mouseDrag(line, 100, 19, 400, 0)
        tryVerify(() => line.selectedText.length > 0, 10000, "a drag selects")
        verify(!grabImage(line).equals(before), "the selection shows the end of the text")
        if (data.at === "line") mouseClick(line, 100, 19)
        else if (data.at === "button") mouseClick(host.button)
        else mouseClick(host.contentItem, 390, 110)
        compare(line.selectedText, "")
        compare(clicks.count, data.at === "button" ? 1 : 0, "the press reaches the button")
        tryVerify(() => grabImage(line).equals(before), 10000, "the line shows as before the drag")
        // A click on the line leaves it the keys: the whole text is still copied.
        if (data.at === "line") {
            keyClick(Qt.Key_A, Qt.ControlModifier)
            keyClick(Qt.Key_C, Qt.ControlModifier)
            compare(testHooks.clipboardText(), line.text)
        }
    }

    // A new text shows from its start, whatever the line showed of the old one: the
    // first press and drag on it selects from its first letters.
    function test_a_new_text_in_a_cut_line_shows_from_its_start_data() {
        return [
            { tag: "after an old text shown from its start", before: "" },
            { tag: "after a click on the old text, which keeps the keys", before: "click" },
            { tag: "after an old text selected to its end", before: "drag" },
        ]
    }
    function test_a_new_text_in_a_cut_line_shows_from_its_start(data) {
        const host = createTemporaryObject(cutLineHostComponent, testCase)
        const line = host.line
        line.text = "Could not read 2 image(s): Lakes/bad.jpg: not a JPEG file, Lakes/worse.jpg: truncated"
        waitForRendering(host.contentItem)
        verify(line.truncated)
        if (data.before === "click") {
            mouseClick(line, 100, 19)
        } else if (data.before === "drag") {
            mouseDrag(line, 100, 19, 400, 0)
            tryVerify(() => line.selectedText.length > 0, 2000, "a drag selects")
        }
        line.text = "Upload failed for 3 image(s): Coast/harbour.jpg: the TV refused it, Coast/pier.jpg: timed out"
        waitForRendering(host.contentItem)
        verify(line.truncated)
        compare(line.selectedText, "")
        mouseDrag(line, 2, 19, 60, 0)
        tryVerify(() => line.selectedText.length > 0, 2000, "a drag selects")
        verify(line.text.startsWith(line.selectedText), "selected from the start: \"" + line.selectedText + "\"")
        mouseClick(host.contentItem, 390, 110)
        compare(line.selectedText, "")
    }

    Component { id: aboutComponent; AboutPage {} }
    Component { id: automationComponent; AutomationPage {} }
    Component {
        id: messageComponent
        DialogMessageView {
            message: "Upload 20 unique missing image(s) from the collections in the rotation? "
                     + "Landscapes of the northern coast and its harbours, ".repeat(9)
        }
    }
    Component { id: tallHostComponent; Window { width: 1200; height: 1600; visible: true } }

    // A view whose text wraps to its width, at a width where the vertical bar's room
    // costs a line: at the height that just holds the content laid out without the
    // bar it shows none and scrolls by nothing, whether it grew to that height from a
    // lower one or shrank from a taller one. The pages' widths are those of the window
    // widths named (less the rail and the page's margins).
    function test_a_view_that_holds_its_content_shows_no_bar_however_reached_data() {
        const rows = []
        for (const from of [-200, 300]) {
            const way = from < 0 ? ", from lower" : ", from taller"
            rows.push({ tag: "About, 1016 px" + way, view: aboutComponent, width: 1016 - 238 - 64, from: from })
            rows.push({ tag: "About, 1352 px" + way, view: aboutComponent, width: 1352 - 238 - 64, from: from })
            rows.push({ tag: "Automation refusing the time, 1008 px" + way, view: automationComponent,
                        width: 1008 - 238 - 64, from: from,
                        timeError: "Enter the rotation time as HH:MM, from 00:00 to 23:59" })
            rows.push({ tag: "a dialog's message, 504 px" + way, view: messageComponent, width: 504, from: from / 2 })
        }
        return rows
    }
    function test_a_view_that_holds_its_content_shows_no_bar_however_reached(data) {
        WindowFacade.rotationTimeError = data.timeError ?? ""
        const host = createTemporaryObject(tallHostComponent, testCase)
        const view = createTemporaryObject(data.view, host.contentItem, { width: data.width, height: 1500 })
        const bar = view.ScrollBar.vertical
        const flick = view.contentItem
        const settled = () => { for (let i = 0; i < 4; ++i) wait(20) }
        tryCompare(bar, "policy", ScrollBar.AlwaysOff)
        settled()
        const fits = view.contentHeight
        // The row's width is one where the bar's room costs a line.
        view.width = data.width - bar.width
        tryVerify(() => view.contentHeight > fits, 5000, "a line more beside the bar")
        view.width = data.width
        tryCompare(view, "contentHeight", fits)

        view.height = fits + data.from
        tryCompare(bar, "policy", data.from < 0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
        settled()
        view.height = fits
        tryCompare(bar, "policy", ScrollBar.AlwaysOff)
        settled()
        compare(bar.policy, ScrollBar.AlwaysOff)
        compare(view.availableWidth, data.width)
        compare(view.contentHeight, fits)
        verify(flick.contentHeight <= flick.height, "nothing to scroll: " + flick.contentHeight + " in " + flick.height)
        compare(flick.contentY, 0)
        WindowFacade.rotationTimeError = ""
    }

    // The content is laid out for a moment as it lies without the bar to measure it; a
    // reader scrolled to the end stays on the same lines meanwhile, though the content
    // laid out so is a line shorter.
    function test_measuring_the_content_without_the_bar_moves_no_reader() {
        const host = createTemporaryObject(tallHostComponent, testCase)
        const page = createTemporaryObject(aboutComponent, host.contentItem, { width: 1016 - 238 - 64, height: 700 })
        tryCompare(page.ScrollBar.vertical, "policy", ScrollBar.AlwaysOn)
        const flick = page.contentItem
        flick.contentY = flick.contentHeight - flick.height
        const y = flick.contentY
        page.height = 690
        for (let i = 0; i < 4; ++i) wait(20)
        compare(flick.contentY, y)
    }

    function test_compatibility_levels_data() {
        return [
            { tag: "full", level: "full", color: "success" },
            { tag: "partial", level: "partial", color: "warning" },
            { tag: "none", level: "none", color: "error" },
            { tag: "neutral", level: "neutral", color: "muted" },
        ]
    }

    function test_compatibility_levels(data) {
        const row = createTemporaryObject(compatibilityComponent, testCase, { level: data.level, icon: "check" })
        verify(Qt.colorEqual(row.levelColor, Theme[data.color]))
    }
}
