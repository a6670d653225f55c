import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "ActivityPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["cancelAfterCurrentItem"]
    }

    Component {
        id: hostComponent
        Window {
            width: 936
            height: 696
            visible: true
        }
    }
    Component {
        id: pageComponent
        ActivityPage {
            width: 936
            height: 696
        }
    }
    property var host: null
    property var page: null

    function init() {
        testHooks.setDark(false)
        testHooks.resetHint()
        raised.clear()
        testHooks.clearClipboard()
        WindowFacade.activityLog = ""
        WindowFacade.busy = false
        WindowFacade.batchRunning = false
        WindowFacade.progress = 0
        WindowFacade.statusText = "Ready"
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(host.contentItem)
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found !== null, name)
        return found
    }

    function test_the_log_view_shows_the_whole_log_read_only() {
        const view = item("logView")
        compare(view.text, "")
        compare(view.placeholderText, "No activity yet")
        compare(view.readOnly, true)
        compare(view.wrapMode, TextEdit.NoWrap)
        compare(view.textFormat, TextEdit.PlainText)
        compare(page.hasLog, false)
        WindowFacade.activityLog = "first <b>line</b>\nsecond line"
        compare(view.text, "first <b>line</b>\nsecond line")
        compare(page.hasLog, true)
        compare(view.mapToItem(page, 0, 0).y, 116 + 16 + 32 + 16)
        mouseClick(view)
        for (const c of "typed") keyClick(c)
        keyClick(Qt.Key_Backspace)
        compare(WindowFacade.activityLog, "first <b>line</b>\nsecond line")
    }

    function flickableOf(i) {
        let p = i.parent
        while (p && p.contentY === undefined) p = p.parent
        verify(p !== null, "the view's flickable")
        return p
    }

    function atEnd(flick) {
        return Math.abs(flick.contentY - (flick.contentHeight - flick.height)) <= 1
    }

    function test_a_new_line_moves_the_view_only_when_it_was_at_the_end() {
        const lines = []
        for (let i = 0; i < 300; ++i) lines.push("Line " + i + " " + "wide ".repeat(i % 60))
        WindowFacade.activityLog = lines.join("\n")
        const view = item("logView")
        const flick = flickableOf(view)
        tryVerify(() => flick.contentHeight > flick.height)
        // Scrolled up: the view stays where the reader is.
        flick.contentY = 200
        WindowFacade.activityLog = WindowFacade.activityLog + "\nLine 300"
        wait(50)
        compare(flick.contentY, 200)
        compare(view.text, WindowFacade.activityLog)
        // At the end: it follows the new lines.
        flick.contentY = flick.contentHeight - flick.height
        WindowFacade.activityLog = WindowFacade.activityLog + "\nLine 301\nLine 302"
        tryVerify(() => atEnd(flick), 10000, "follows the end")
        // The last line clears the horizontal bar.
        const scroll = item("logScroll")
        const bar = scroll.ScrollBar.horizontal
        verify(bar.visible, "the long lines need the horizontal bar")
        const lastLineBottom = view.positionToRectangle(view.length).y + view.positionToRectangle(view.length).height
        const shownBottom = view.mapToItem(scroll, 0, lastLineBottom).y
        verify(shownBottom <= bar.y + 0.5, "the last line ends above the bar: " + shownBottom + " > " + bar.y)
        // A fresh page opens at the end.
        const fresh = createTemporaryObject(pageComponent, host.contentItem)
        const freshFlick = flickableOf(findChild(fresh, "logView"))
        tryVerify(() => atEnd(freshFlick), 10000, "a fresh page opens at the end")
    }

    // The page opens at the newest line, whole and from its start, once the bars have
    // settled (the horizontal one takes 12 px of the view's height); it follows the new
    // lines while the reader stays there, and leaves one who scrolled up where they are.
    function test_the_log_opens_at_its_newest_line_data() {
        return [
            { tag: "short lines", wide: false },
            { tag: "one wide line", wide: true },
        ]
    }
    function test_the_log_opens_at_its_newest_line(data) {
        const lines = []
        for (let i = 0; i < 120; ++i) lines.push("Uploaded Lakes/" + i + ".jpg")
        if (data.wide) lines.push("ERROR Batch upload: Lakes/120.jpg: " + "the TV closed the Art connection, ".repeat(40))
        WindowFacade.activityLog = lines.join("\n")
        const fresh = createTemporaryObject(pageComponent, host.contentItem)
        const scroll = findChild(fresh, "logScroll")
        const view = findChild(fresh, "logView")
        const flick = flickableOf(view)
        const vertical = scroll.ScrollBar.vertical
        const horizontal = scroll.ScrollBar.horizontal
        tryVerify(() => vertical.policy === ScrollBar.AlwaysOn
                  && (horizontal.policy === ScrollBar.AlwaysOn) === data.wide, 5000, "the bars settle")
        waitForRendering(fresh)
        const newestShown = () => {
            const last = view.positionToRectangle(view.length)
            const top = view.mapToItem(scroll, 0, last.y).y
            const bottom = view.mapToItem(scroll, 0, last.y + last.height).y
            const shownTop = flick.mapToItem(scroll, 0, 0).y
            const shownBottom = flick.mapToItem(scroll, 0, flick.height).y
            return top >= shownTop - 0.5 && bottom <= shownBottom + 0.5 && flick.contentX === 0
        }
        verify(atEnd(flick), "at the end: " + flick.contentY + " of " + (flick.contentHeight - flick.height))
        verify(newestShown(), "the newest line shows whole")
        if (data.wide) verify(flick.mapToItem(scroll, 0, flick.height).y <= horizontal.y + 0.5, "the view ends above the bar")
        // New lines are followed.
        WindowFacade.activityLog = WindowFacade.activityLog + "\nUploaded Lakes/121.jpg\nUploaded Lakes/122.jpg"
        verify(atEnd(flick) && newestShown(), "follows the new lines")
        // Scrolled up: a new line moves nothing.
        flick.contentY = 100
        WindowFacade.activityLog = WindowFacade.activityLog + "\nUploaded Lakes/123.jpg"
        wait(50)
        compare(flick.contentY, 100)
        // Back at the end: followed again.
        flick.contentY = flick.contentHeight - flick.height
        WindowFacade.activityLog = WindowFacade.activityLog + "\nUploaded Lakes/124.jpg"
        verify(atEnd(flick) && newestShown(), "follows again")
    }

    // A log longer (or wider) than its view shows the bar with its handle from the start,
    // and the text stops short of it; a short log shows none.
    // The focused log moves a page at a time, and to its first and its newest line.
    function test_the_page_keys_move_the_log() {
        const lines = []
        for (let i = 0; i < 120; ++i) lines.push("Uploaded Lakes/" + i + ".jpg")
        WindowFacade.activityLog = lines.join("\n")
        const fresh = createTemporaryObject(pageComponent, host.contentItem)
        const scroll = findChild(fresh, "logScroll")
        const view = findChild(fresh, "logView")
        const flick = flickableOf(view)
        tryVerify(() => scroll.ScrollBar.vertical.policy === ScrollBar.AlwaysOn, 5000, "the bar settles")
        waitForRendering(fresh)
        view.forceActiveFocus()
        verify(atEnd(flick))
        keyClick(Qt.Key_Home)
        compare(flick.contentY, 0)
        // A page is the view less a line; the view may move by a part of a line more
        // to show the caret's line whole.
        const line = view.contentHeight / view.lineCount
        keyClick(Qt.Key_PageDown)
        const page = flick.contentY
        fuzzyCompare(page, flick.height - line, line)
        keyClick(Qt.Key_PageDown)
        fuzzyCompare(flick.contentY, 2 * page, line)
        keyClick(Qt.Key_PageUp)
        fuzzyCompare(flick.contentY, page, line)
        keyClick(Qt.Key_PageUp)
        compare(flick.contentY, 0)
        keyClick(Qt.Key_End)
        verify(atEnd(flick))
        // At the end again, new lines are followed.
        WindowFacade.activityLog = WindowFacade.activityLog + "\nUploaded Lakes/120.jpg"
        verify(atEnd(flick))
    }

    function test_the_bars_show_while_the_log_does_not_fit_data() {
        return [
            { tag: "short", lines: 3, wide: false, vertical: false, horizontal: false },
            { tag: "long", lines: 300, wide: false, vertical: true, horizontal: false },
            { tag: "long and wide", lines: 300, wide: true, vertical: true, horizontal: true },
        ]
    }
    function test_the_bars_show_while_the_log_does_not_fit(data) {
        const lines = []
        for (let i = 0; i < data.lines; ++i) lines.push("Line " + i + (data.wide && i === 7 ? " wide".repeat(200) : ""))
        WindowFacade.activityLog = lines.join("\n")
        const scroll = item("logScroll")
        const flick = flickableOf(item("logView"))
        const shown = bar => bar.visible && bar.contentItem.opacity > 0
        const vertical = scroll.ScrollBar.vertical
        const horizontal = scroll.ScrollBar.horizontal
        tryVerify(() => shown(vertical) === data.vertical && shown(horizontal) === data.horizontal, 5000,
                  "vertical " + shown(vertical) + ", horizontal " + shown(horizontal))
        if (data.vertical) {
            tryCompare(vertical.contentItem, "opacity", 1)
            verify(vertical.size < 1 && vertical.contentItem.height > 0, "a handle")
            const right = flick.mapToItem(scroll, flick.width, 0).x
            verify(right <= vertical.x + 0.5, "the text ends at " + right + ", the bar starts at " + vertical.x)
        } else {
            compare(flick.width, scroll.width, "no room kept for a bar")
        }
        if (data.horizontal) {
            tryCompare(horizontal.contentItem, "opacity", 1)
            const bottom = flick.mapToItem(scroll, 0, flick.height).y
            verify(bottom <= horizontal.y + 0.5, "the text ends at " + bottom + ", the bar starts at " + horizontal.y)
        }
    }

    // During a batch the log grows line by line and, once full, is cut at its front: a
    // selection stays on the text it holds, and the view follows no new line while it
    // stands, at the end or scrolled up.
    function test_a_selection_stays_on_its_text_while_lines_come_data() {
        return [
            { tag: "lines added, at the end", cut: 0, atEnd: true },
            { tag: "lines added, scrolled up", cut: 0, atEnd: false },
            { tag: "front cut in a line, at the end", cut: 9, atEnd: true },
            { tag: "front cut in a line, scrolled up", cut: 9, atEnd: false },
            // "Uploaded 0 of 400\n" and "Uploaded 1 of " of the next line.
            { tag: "a line and a half cut, scrolled up", cut: 32, atEnd: false },
        ]
    }
    function test_a_selection_stays_on_its_text_while_lines_come(data) {
        const lines = []
        for (let i = 0; i < 200; ++i) lines.push("Uploaded " + i + " of 400")
        WindowFacade.activityLog = lines.join("\n")
        const view = item("logView")
        const flick = flickableOf(view)
        tryVerify(() => flick.contentHeight > flick.height)
        const start = WindowFacade.activityLog.indexOf("Uploaded 150")
        view.select(start, start + "Uploaded 150 of 400".length)
        flick.contentY = data.atEnd ? flick.contentHeight - flick.height : 300
        const y = flick.contentY
        const linesCut = WindowFacade.activityLog.slice(0, data.cut).split("\n").length - 1
        for (let i = 200; i < 205; ++i) {
            const log = WindowFacade.activityLog
            WindowFacade.activityLog = log.slice(i === 200 ? data.cut : 0) + "\nUploaded " + i + " of 400"
            compare(view.text, WindowFacade.activityLog)
            compare(view.selectedText, "Uploaded 150 of 400")
            compare(view.selectionStart, WindowFacade.activityLog.indexOf("Uploaded 150"))
        }
        // The same lines stay in view, whatever was cut above them.
        const lineHeight = view.positionToRectangle(0).height
        compare(flick.contentY, Math.max(0, y - linesCut * lineHeight))
        // Once nothing is selected, a reader at the end follows again.
        if (data.atEnd) {
            view.deselect()
            flick.contentY = flick.contentHeight - flick.height
            WindowFacade.activityLog = WindowFacade.activityLog + "\nUploaded 205 of 400"
            tryVerify(() => atEnd(flick), 10000, "follows the end")
        }
    }

    function test_copy_all_puts_the_whole_log_on_the_clipboard() {
        const copy = item("copyAllButton")
        compare(copy.enabled, false)
        mouseClick(copy)
        compare(testHooks.clipboardText(), "")
        const lines = []
        for (let i = 0; i < 200; ++i) lines.push("Line " + i + " " + "x".repeat(i))
        WindowFacade.activityLog = lines.join("\n")
        compare(copy.enabled, true)
        mouseClick(copy)
        compare(testHooks.clipboardText(), WindowFacade.activityLog)
        compare(item("logView").selectedText.length, WindowFacade.activityLog.length)
        compare(raised.list(), [])
    }

    function test_the_status_hint_shows_the_status_while_busy() {
        const hint = item("statusHint")
        compare(hint.text, "Select text directly, or copy the complete activity log.")
        verify(Qt.colorEqual(hint.color, Theme.muted))
        WindowFacade.statusText = "Uploading 1 of 3"
        WindowFacade.busy = true
        compare(hint.text, "Uploading 1 of 3")
        compare(hint.Accessible.name, "Uploading 1 of 3", "a screen reader hears the running job")
        verify(Qt.colorEqual(hint.color, Theme.ink))
        WindowFacade.statusText = ""
        compare(hint.text, "")
        WindowFacade.busy = false
        compare(hint.text, "Select text directly, or copy the complete activity log.")
    }

    function test_the_bar_sweeps_until_progress_is_reported() {
        const bar = item("busyBar")
        compare(bar.visible, false)
        WindowFacade.busy = true
        verify(bar.item !== null)
        for (const [progress, sweeping] of [[0, true], [-1, true], [0.25, false], [1.5, false]]) {
            WindowFacade.progress = progress
            compare(bar.item.indeterminate, sweeping, "progress " + progress)
        }
        compare(bar.item.position, 1)
        // The bar and the spacer share the free width.
        const copy = item("copyAllButton")
        const hint = item("statusHint")
        tryVerify(() => Math.abs(bar.width - (copy.x - 12 - (hint.x + hint.width + 12))) <= 1, 5000,
                  "the bar is as wide as the spacer")
        WindowFacade.busy = false
        compare(bar.item, null)
    }

    function test_the_cancel_banner_exists_while_a_batch_runs() {
        const banner = item("cancelBanner")
        const copy = item("copyAllButton")
        compare(banner.visible, false)
        compare(copy.x + copy.width, 936)
        WindowFacade.busy = true
        WindowFacade.batchRunning = true
        verify(banner.item !== null)
        tryCompare(banner, "x", 936 - banner.width)
        compare(copy.x + copy.width + 12, banner.x)
        compare(banner.item.text, "Cancel after current item")
        compare(banner.item.danger, true)
        mouseClick(banner.item)
        mouseClick(banner.item)
        compare(raised.list(), ["cancelAfterCurrentItem", "cancelAfterCurrentItem"])
        WindowFacade.batchRunning = false
        compare(banner.item, null)
        tryVerify(() => copy.x + copy.width === 936)
    }
}
