import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Easelry

// The interface page (shown page 7) in the whole window: its swatches,
// the sizes and places of its sample buttons, the two strips and the hints.
TestCase {
    id: testCase
    name: "InterfaceSpecPage"
    when: windowShown

    Component {
        id: windowComponent
        MainWindow {}
    }

    property var window: null
    property var page: null

    function init() {
        testHooks.resetWindow()
        testHooks.resetHint()
        testHooks.setHintDelay(1)
        testHooks.setDark(false)
        window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null, "the main window loads")
        window.visible = true
        // Shown first, so no fade moves the page while the test measures it.
        WindowFacade.shownPage = Pages.Interface
        WindowFacade.currentPage = Pages.Interface
        verify(!WindowFacade.pageTransition)
        tryVerify(() => window.page && String(window.page).indexOf("InterfaceSpecPage") >= 0)
        page = window.page
        waitForRendering(window.contentItem)
        away()
    }

    function cleanup() {
        testHooks.setDark(false)
        testHooks.setHintDelay(400)
    }

    // The pointer to an empty spot of the rail.
    function away() {
        testHooks.hover(window.contentItem, 120, 560)
    }

    function item(name) {
        const walk = node => {
            if (node.objectName === name) return node
            for (let i = 0; i < node.children.length; ++i) {
                const found = walk(node.children[i])
                if (found) return found
            }
            return null
        }
        const found = walk(page)
        verify(found !== null, "page item " + name)
        return found
    }
    // The first child (depth first) for which `test` holds.
    function childOf(node, test) {
        for (let i = 0; i < node.children.length; ++i) {
            const c = node.children[i]
            if (test(c)) return c
            const found = childOf(c, test)
            if (found) return found
        }
        return null
    }
    function iconOf(sample) {
        return childOf(sample, c => c.name !== undefined && c.size !== undefined)
    }
    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
    }
    // Scrolls the page so that the item stands well inside the visible area.
    function reveal(node) {
        const flick = page.contentItem
        const top = node.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, top - 100))
    }
    function inWindow(node) {
        return node.mapToItem(null, 0, 0)
    }

    function test_page_takes_the_page_area_less_32_px_each_side() {
        compare(page.width, window.pageAreaWidth - 64)
        compare(inWindow(page).x, 238 + 32)
        const content = item("SpecContent")
        // As wide as the page less the room of its vertical bar, which shows while the
        // content does not fit.
        compare(content.width, page.availableWidth)
        compare(content.x, 0)
        // Header 116, then the cards 24 px apart, each as wide as the page.
        compare(item("SpecColorSection").y, 140)
        const color = item("SpecColorSection")
        const type = item("SpecTypographySection")
        const controls = item("SpecControlsSection")
        compare(type.y, color.y + color.height + 24)
        compare(controls.y, type.y + type.height + 24)
        for (const card of [color, type, controls]) {
            compare(card.width, page.availableWidth)
            compare(card.border.width, 1)
            sameColor(card.color, Theme.surface, card.objectName)
        }
        // Taller than the page: it scrolls, and opens at the top.
        compare(page.contentItem.contentY, 0)
        verify(page.contentHeight > page.height)
        compare(page.contentHeight, content.implicitHeight)
    }

    // At window widths where the page is narrower than the column's minimum, the column
    // keeps its minimum width and every card's right edge scrolls into view.
    function test_a_narrow_page_scrolls_to_the_cards_right_edge_data() {
        return [
            { tag: "1000 px window", width: 1000 },
            { tag: "1030 px window", width: 1030 },
            { tag: "1063 px window", width: 1063 },
            { tag: "1180 px window", width: 1180 },
        ]
    }

    function test_a_narrow_page_scrolls_to_the_cards_right_edge(data) {
        window.width = data.width
        tryCompare(page, "width", data.width - 238 - 64)
        waitForRendering(window.contentItem)
        const content = item("SpecContent")
        const minimum = content.Layout.minimumWidth
        compare(page.contentWidth, Math.max(page.availableWidth, minimum))
        compare(content.x, 0)
        compare(content.width, page.contentWidth)
        page.contentItem.contentX = Math.max(0, page.contentWidth - page.availableWidth)
        for (const name of ["SpecColorSection", "SpecTypographySection", "SpecControlsSection"]) {
            const card = item(name)
            compare(card.width, content.width, name)
            const right = card.mapToItem(page, card.width, 0).x
            verify(right <= page.availableWidth + 0.5, name + " ends at " + right + " in a page of " + page.availableWidth)
        }
        // The counter of the controls card shows whole.
        const counter = item("SpecSelectionCount")
        verify(counter.width >= counter.implicitWidth - 0.5, "the counter is cut to " + counter.width)
        verify(counter.mapToItem(page, counter.width, 0).x <= page.availableWidth + 0.5, "the counter ends in view")
        page.contentItem.contentX = 0
    }

    // Where the whole page holds the content, no bar shows, also when the window grows
    // to that size from one that needed both: each bar's room once made the other
    // needed, and the page scrolled by the room of a bar.
    function test_no_bar_where_the_whole_page_holds_the_content() {
        window.width = 1000
        window.height = 620
        tryCompare(page, "width", 1000 - 238 - 64)
        const bars = [page.ScrollBar.vertical, page.ScrollBar.horizontal]
        tryVerify(() => bars.every(bar => bar.policy === ScrollBar.AlwaysOn), 5000, "a small window needs both bars")
        const content = item("SpecContent")
        window.width = content.Layout.minimumWidth + 6 + 238 + 64
        tryCompare(page, "width", content.Layout.minimumWidth + 6)
        window.height = content.implicitHeight + 6 + 64
        tryCompare(page, "height", window.height - 64)
        tryVerify(() => bars.every(bar => bar.policy === ScrollBar.AlwaysOff), 5000,
                  "bars at " + window.width + " x " + window.height)
        compare(page.availableWidth, page.width)
        compare(page.availableHeight, page.height)
        const flick = page.contentItem
        verify(flick.contentWidth <= flick.width && flick.contentHeight <= flick.height, "nothing to scroll")
    }

    function test_swatches_show_the_four_colours_in_both_themes_data() {
        return [
            { tag: "light", dark: false, paper: "#f3f1eb", surface: "#faf9f5", ink: "#171714", signal: "#d9432f" },
            { tag: "dark", dark: true, paper: "#11110f", surface: "#1a1a17", ink: "#f4f1e9", signal: "#ff654d" }
        ]
    }
    function test_swatches_show_the_four_colours_in_both_themes(data) {
        testHooks.setDark(data.dark)
        const names = ["Paper", "Surface", "Ink", "Signal"]
        const fills = [data.paper, data.surface, data.ink, data.signal]
        const labels = [data.ink, data.ink, data.paper, "#ffffff"]
        const row = item("SpecSwatchRow")
        const w = (row.width - 36) / 4
        for (let k = 0; k < 4; ++k) {
            const swatch = item("SpecSwatch" + names[k])
            sameColor(swatch.color, fills[k], names[k])
            compare(swatch.border.width, k < 2 ? 1 : 0, names[k] + " border")
            compare(swatch.height, 72)
            fuzzyCompare(swatch.width, w, 0.5)
            fuzzyCompare(swatch.x, k * (w + 12), 0.5)
            const label = childOf(swatch, c => c.text !== undefined)
            compare(label.text, names[k].toUpperCase())
            sameColor(label.color, labels[k], names[k] + " label")
            compare(label.x, 10)
            compare(label.y, 46)
            compare(label.font.pixelSize, 11)
        }
        compare(row.width, page.availableWidth - 32)
        sameColor(item("SpecColorSection").color, data.surface, "card fill")
    }

    function test_sample_buttons_have_their_sizes_and_icons() {
        for (const name of ["SpecSample01", "SpecSample02", "SpecSample03"]) {
            const sample = item(name)
            const label = childOf(sample, c => c.text === sample.text && c.font !== undefined)
            verify(label !== null && label.visible, name + " shows its label")
            compare(sample.width, Math.ceil(label.implicitWidth) + 48, name + " is its label + 48")
            compare(sample.height, 32)
            compare(sample.y, 0)
            const icon = iconOf(sample)
            compare(icon.width, 16)
            compare(icon.mapToItem(sample, 0, 0), Qt.point(12, 8))
            compare(label.mapToItem(sample, 0, 0).x, 36)
        }
        const icons = []
        for (let n = 4; n <= 31; ++n) if (n < 11 || n > 13) icons.push("SpecSample" + (n < 10 ? "0" : "") + n)
        for (const name of icons) {
            const sample = item(name)
            compare(sample.width, 32, name)
            compare(sample.height, 32, name)
            compare(sample.mapToItem(sample.parent.parent, 0, 0).y, 8, name + " in its strip")
            const icon = iconOf(sample)
            compare(icon.width, 18, name)
            compare(icon.height, 18, name)
            compare(icon.mapToItem(sample, 0, 0), Qt.point(7, 7), name)
            verify(childOf(sample, c => c.text !== undefined && c.visible && c.text.length > 0) === null,
                   name + " shows no label")
        }
    }

    function test_strips_place_their_cells_and_report_their_minimum() {
        const g1 = item("SpecSampleGroup1")
        const g2 = item("SpecSampleGroup2")
        compare(g1.Layout.minimumWidth, 272)
        compare(g2.Layout.minimumWidth, 656)
        for (const g of [g1, g2]) {
            compare(g.height, 48)
            compare(g.mapToItem(item("SpecControlsSection"), 0, 0).x, 16)
            compare(g.width, page.availableWidth - 32)
        }
        const first = ["04", "05", "06", "Divider", "07", "08", "09", "10"]
        const xs = [0, 36, 72, 108, 128, 164, 200, 236]
        for (let k = 0; k < first.length; ++k)
            compare(item("SpecSample" + first[k]).mapToItem(g1, 0, 0).x, xs[k], first[k])
        compare(item("SpecSampleDivider").width, 16)
        const count = item("SpecSelectionCount")
        compare(count.text, "0 SELECTED")
        compare(count.mapToItem(g1, 0, 0).x, 272)
        compare(count.width, g1.width - 272)
        sameColor(count.color, Theme.muted, "counter")
        for (let n = 14; n <= 31; ++n)
            compare(item("SpecSample" + n).mapToItem(g2, 0, 0).x, 36 * (n - 14), "SpecSample" + n)
        const spacer = item("SpecSampleGroup2Spacer")
        compare(spacer.mapToItem(g2, 0, 0).x, 648)
        compare(spacer.width, g2.width - 648)

        // The first strip's rule along its bottom edge; none under the second.
        const rule = childOf(g1, c => c.objectName === "rule")
        verify(rule !== null)
        compare(rule.mapToItem(g1, 0, 0).y, 47)
        compare(rule.height, 1)
        compare(rule.width, g1.width)
        sameColor(rule.color, Theme.divider, "rule")
        verify(childOf(g2, c => c.objectName === "rule") === null)
    }

    function test_samples_have_their_looks_and_hints_data() {
        return [
            { tag: "01", look: "primary", hint: "Primary action" },
            { tag: "02", look: "secondary", hint: "Secondary action" },
            { tag: "03", look: "disabled", hint: "" },
            { tag: "04", look: "primary", hint: "Add images" },
            { tag: "05", look: "secondary", hint: "Import folder" },
            { tag: "06", look: "secondary", hint: "Rescan" },
            { tag: "07", look: "danger", hint: "Remove images" },
            { tag: "08", look: "secondary", hint: "Move to collection" },
            { tag: "09", look: "danger", hint: "Delete" },
            { tag: "10", look: "disabled", hint: "Disabled" },
            { tag: "14", look: "secondary", hint: "Upload" },
            { tag: "15", look: "secondary", hint: "Upload and display" },
            { tag: "16", look: "secondary", hint: "Sync missing" },
            { tag: "17", look: "secondary", hint: "Mirror folder" },
            { tag: "18", look: "secondary", hint: "Delete duplicates" },
            { tag: "19", look: "secondary", hint: "No matte" },
            { tag: "20", look: "secondary", hint: "Find TV" },
            { tag: "21", look: "secondary", hint: "Connect" },
            { tag: "22", look: "secondary", hint: "Enter Art Mode" },
            { tag: "23", look: "secondary", hint: "Exit Art Mode" },
            { tag: "24", look: "secondary", hint: "Apply" },
            { tag: "25", look: "secondary", hint: "Read settings" },
            { tag: "26", look: "secondary", hint: "Run now" },
            { tag: "27", look: "secondary", hint: "Cancel" },
            { tag: "28", look: "secondary", hint: "Copy" },
            { tag: "29", look: "secondary", hint: "Open folder" },
            { tag: "30", look: "secondary", hint: "Create" },
            { tag: "31", look: "secondary", hint: "Search" }
        ]
    }
    function test_samples_have_their_looks_and_hints(data) {
        const sample = item("SpecSample" + data.tag)
        compare(sample.primary, data.look === "primary")
        compare(sample.danger, data.look === "danger")
        compare(sample.enabled, data.look !== "disabled")
        verify(iconOf(sample).valid, "the icon " + sample.icon + " exists")
        compare(sample.hint, data.hint)

        reveal(sample)
        testHooks.hover(sample, 16, 16)
        if (data.look === "disabled") {
            verify(!sample.hovered)
            verify(!HintState.visible, "no hint on a disabled sample")
            mouseClick(sample)
            verify(!HintState.visible)
            return
        }
        tryVerify(() => sample.hovered)
        tryVerify(() => HintState.visible && HintState.text === data.hint)
        const corner = inWindow(sample)
        compare(HintState.x, corner.x)
        compare(HintState.y, corner.y + 32)
        sameColor(sample.foreground, data.look === "primary" ? "#ffffff"
                  : data.look === "danger" ? Theme.error : Theme.ink, "hovered content")
        // A click withdraws the hint and changes nothing else.
        mouseClick(sample)
        verify(!HintState.visible)
        compare(WindowFacade.shownPage, Pages.Interface)
        away()
        tryVerify(() => !sample.hovered)
        sameColor(sample.foreground, data.look === "primary" ? "#ffffff" : Theme.muted, "resting content")
    }

    function test_the_hint_follows_the_scrolled_sample() {
        page.contentItem.contentY = 40
        const sample = item("SpecSample14")
        testHooks.hover(sample, 16, 16)
        tryVerify(() => HintState.visible && HintState.text === "Upload")
        compare(HintState.y, inWindow(sample).y + 32)
        compare(HintState.y, inWindow(item("SpecSampleGroup2")).y + 8 + 32)
    }

    function test_form_samples_start_over_when_the_page_is_shown_again() {
        const field = item("SpecTextField")
        const box = item("SpecCheckBox")
        compare(field.text, "192.168.1.80")
        verify(field.width >= 210)
        verify(box.checked)
        compare(box.text, "Selected")
        field.text = "10.0.0.2"
        mouseClick(box)
        verify(!box.checked)
        page.contentItem.contentY = 100

        WindowFacade.shownPage = Pages.Tv
        WindowFacade.shownPage = Pages.Interface
        tryVerify(() => window.page && window.page !== page && String(window.page).indexOf("InterfaceSpecPage") >= 0)
        page = window.page
        compare(item("SpecTextField").text, "192.168.1.80")
        verify(item("SpecCheckBox").checked)
        compare(page.contentItem.contentY, 0)
    }

    function test_banners_close_the_controls() {
        const done = item("SpecBannerSuccess")
        const failed = item("SpecBannerError")
        compare(done.text, "TV connected")
        compare(done.tone, StatusKind.Done)
        compare(failed.text, "Request failed with a protocol response")
        compare(failed.tone, StatusKind.Failed)
        const controls = item("SpecControlsSection")
        for (const b of [done, failed]) {
            verify(b.height >= 38)
            compare(b.width, page.availableWidth - 32)
            compare(b.mapToItem(controls, 0, 0).x, 16)
        }
        compare(failed.mapToItem(controls, 0, 0).y + failed.height + 16, controls.height)
    }
}
