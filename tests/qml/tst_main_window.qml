import QtQuick
import QtQuick.Controls.Universal
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    SignalSpy {
        id: refreshes
        target: WindowFacade
        signalName: "refreshTvArtOnShow"
    }
    SignalLog {
        id: answers
        target: DialogState
        names: ["confirm", "cancel"]
    }

    Component {
        id: windowComponent
        MainWindow {}
    }

    property var window: null
    property var built: []

    function init() {
        testHooks.resetWindow()
        WindowFacade.busy = false
        refreshes.clear()
        answers.clear()
        testHooks.resetHint()
        testHooks.setDark(false)
        window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null, "the main window loads")
        window.visible = true
        waitForRendering(window.contentItem)
        built = [window.page]
        window.pageChanged.connect(() => {
            if (window.page) built.push(window.page)
        })
    }

    function find(item, name) {
        if (item.Accessible && item.Accessible.name === name && item.visible) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function entry(name) {
        const item = find(window.contentItem, name)
        verify(item !== null, "rail entry " + name)
        return item
    }
    function textShown(text) {
        const walk = item => {
            if (item.text === text && item.visible) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = walk(item.children[i])
                if (found) return found
            }
            return null
        }
        return walk(window.contentItem)
    }

    function test_opens_with_title_size_and_the_tv_page() {
        compare(window.title, "Easelry")
        compare(window.width, 1180)
        compare(window.height, 760)
        compare(window.minimumWidth, 1000)
        compare(window.minimumHeight, 620)
        compare(window.pageAreaWidth, 1180 - 238)
        verify(window.page.toString().indexOf("TvPage") >= 0, window.page)
        verify(textShown("TV NOT CONNECTED") !== null)
        verify(textShown("V ") !== null)
        verify(entry("TV").selected)
    }

    function test_the_same_entry_does_nothing() {
        const page = window.page
        mouseClick(entry("TV"))
        compare(WindowFacade.pageTransition, false)
        compare(window.page, page)
    }

    function test_a_then_b_builds_b_once_after_the_fade() {
        mouseClick(entry("Collections"))
        compare(WindowFacade.currentPage, Pages.Collections)
        compare(WindowFacade.shownPage, Pages.Tv, "the page area waits for the fade")
        verify(WindowFacade.pageTransition)
        verify(entry("Collections").selected, "the rail follows at once")
        tryCompare(WindowFacade, "shownPage", Pages.Collections, 10000)
        compare(WindowFacade.pageTransition, false)
        compare(built.length, 2)
        verify(built[1].toString().indexOf("CollectionsPage") >= 0)
    }

    function test_a_b_c_quickly_builds_only_c() {
        mouseClick(entry("Collections"))
        mouseClick(entry("Automation"))
        tryCompare(WindowFacade, "pageTransition", false, 10000)
        compare(WindowFacade.shownPage, Pages.Automation)
        compare(built.length, 2, "the Collections page is never built")
        verify(built[1].toString().indexOf("AutomationPage") >= 0)
    }

    function test_a_b_a_keeps_a() {
        const page = window.page
        mouseClick(entry("Collections"))
        mouseClick(entry("TV"))
        tryCompare(WindowFacade, "pageTransition", false, 10000)
        compare(WindowFacade.shownPage, Pages.Tv)
        compare(window.page, page, "the TV page kept its instance")
        compare(built.length, 1)
    }

    function test_the_tv_art_entry_refreshes_each_time() {
        mouseClick(entry("TV Art"))
        compare(refreshes.count, 1)
        tryCompare(WindowFacade, "shownPage", Pages.TvArt, 10000)
        mouseClick(entry("TV Art"))
        compare(refreshes.count, 2)
        compare(WindowFacade.pageTransition, false)
    }

    function test_a_page_set_by_the_shell_switches_too() {
        WindowFacade.currentPage = Pages.Collections
        tryCompare(WindowFacade, "shownPage", Pages.Collections, 10000)
    }

    // Work of the TV page greys the controls of the pages that need it: each of them
    // shows the bar and names the work; the pages whose controls it leaves show neither.
    function test_work_shows_on_every_page_it_greys_data() {
        return [
            { tag: "Collections", page: Pages.Collections, shows: true },
            { tag: "TV Art", page: Pages.TvArt, shows: true },
            { tag: "Automation", page: Pages.Automation, shows: true },
            { tag: "Settings", page: Pages.Settings, shows: false },
            { tag: "About", page: Pages.About, shows: false },
        ]
    }
    function test_work_shows_on_every_page_it_greys(data) {
        const work = "Searching the local network"
        testHooks.setWorkPage(Pages.Tv)
        WindowFacade.busy = true
        WindowFacade.progress = 0
        WindowFacade.statusText = work
        WindowFacade.currentPage = data.page
        tryCompare(WindowFacade, "shownPage", data.page, 10000)
        waitForRendering(window.contentItem)
        if (data.shows) {
            tryVerify(() => find(window.page, "Working") !== null, 10000, "the bar")
            verify(textShown(work) !== null, "the work's name")
        } else {
            verify(find(window.page, "Working") === null, "no bar")
            verify(textShown(work) === null, "no work's name")
        }
        WindowFacade.busy = false
        tryVerify(() => find(window.page, "Working") === null)
        verify(textShown(work) === null)
        WindowFacade.statusText = ""
    }

    function test_footer_follows_the_connection_and_an_update() {
        WindowFacade.tvConnected = true
        verify(textShown("TV CONNECTED") !== null)
        WindowFacade.tvConnected = false
        WindowFacade.appVersion = "0.15.1"
        const version = textShown("V 0.15.1")
        verify(Qt.colorEqual(version.color, Theme.muted))
        WindowFacade.availableVersion = " "
        verify(Qt.colorEqual(version.color, Theme.accent))
        WindowFacade.availableVersion = ""
        WindowFacade.appVersion = ""
    }

    function test_the_dialog_layer_opens_with_the_state() {
        DialogState.title = "Sync the collections?"
        DialogState.notice = false
        DialogState.hasInput = false
        DialogState.confirmLabel = "Confirm"
        DialogState.open = true
        tryVerify(() => find(window.contentItem, "Confirm") !== null)
        keyClick(Qt.Key_Escape)
        compare(answers.list(), ["cancel"])
        tryVerify(() => find(window.contentItem, "Confirm") === null)
    }

    // However a dialog closes, the control that had the focus before it opened gets it
    // back, showing it as it did, while that control can still be seen and used; once
    // it has gone (another page shown) or cannot be used (work greys it), the window has
    // the focus as at start and Tab goes on to a control of the page, never to an item
    // that shows nothing.
    function test_a_closed_dialog_gives_the_focus_back_data() {
        const rows = []
        for (const close of ["Cancel button", "confirm button", "Escape", "Return", "shell"])
            for (const opener of ["shown", "on another page", "disabled"])
                rows.push({ tag: "closed by " + close + ", the opener " + opener, close: close, opener: opener })
        return rows
    }
    function test_a_closed_dialog_gives_the_focus_back(data) {
        DialogState.title = "Delete this artwork?"
        DialogState.notice = false
        DialogState.hasInput = false
        DialogState.confirmLabel = "Delete"
        DialogState.cancelLabel = "Cancel"
        keyClick(Qt.Key_Tab)
        const opener = window.activeFocusItem
        compare(opener.Accessible.name, "TV address")
        compare(opener.focusReason, Qt.TabFocusReason)

        DialogState.open = true
        const card = () => {
            const walk = item => {
                if (item.objectName === "dialogCard") return item
                for (let i = 0; i < item.children.length; ++i) {
                    const found = walk(item.children[i])
                    if (found) return found
                }
                return null
            }
            return walk(window.contentItem)
        }
        tryVerify(() => card() !== null && card().opacity === 1, 2000, "the card has come in")
        verify(!opener.activeFocus, "the dialog has the focus")
        if (data.opener === "on another page") {
            WindowFacade.currentPage = Pages.Settings
            tryCompare(WindowFacade, "shownPage", Pages.Settings, 2000)
            tryCompare(WindowFacade, "pageTransition", false, 2000)
        } else if (data.opener === "disabled") {
            WindowFacade.busy = true
        }
        const answer = { "Cancel button": "cancel", "confirm button": "confirm", "Escape": "cancel", "Return": "confirm" }
        if (data.close === "Cancel button") mouseClick(find(card(), "Cancel"))
        else if (data.close === "confirm button") mouseClick(find(card(), "Delete"))
        else if (data.close === "Escape") keyClick(Qt.Key_Escape)
        else if (data.close === "Return") keyClick(Qt.Key_Return)
        else DialogState.open = false
        compare(answers.list(), answer[data.close] ? [answer[data.close]] : [])
        compare(DialogState.open, false)
        tryVerify(() => card() === null, 2000, "the dialog has gone")

        const focused = window.activeFocusItem
        if (data.opener === "shown") {
            verify(focused === opener, "the focus is back on " + focused)
            compare(opener.focusReason, Qt.TabFocusReason, "shown as Tab gave it")
        } else {
            verify(focused === window.contentItem, "the window has the focus, not " + focused)
            keyClick(Qt.Key_Tab)
            const next = window.activeFocusItem
            verify(next !== window.contentItem && next.visible && next.enabled && !(next instanceof Loader),
                   "Tab goes on to a control that shows: " + next)
            verify(next !== opener)
        }
    }

    // The style's own controls on the pages that have them draw with the palette's
    // accent in either theme, also after a switch while the page is shown.
    function test_ready_made_controls_take_the_palette_accent_data() {
        return [
            { tag: "Automation", page: Pages.Automation },
            { tag: "Settings", page: Pages.Settings },
        ]
    }

    function test_ready_made_controls_take_the_palette_accent(data) {
        mouseClick(entry(data.tag))
        tryCompare(WindowFacade, "shownPage", data.page, 10000)
        const controls = []
        const walk = item => {
            if (/^(Switch|CheckBox)/.test(item.toString())) controls.push(item)
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        walk(window.page)
        verify(controls.length > 0, "the page has switches or check boxes")
        for (const dark of [false, true, false]) {
            testHooks.setDark(dark)
            for (const control of controls)
                verify(Qt.colorEqual(control.Universal.accent, Theme.accent),
                       control + " " + control.Universal.accent + " in the " + (dark ? "dark" : "light") + " theme")
        }
    }
    // Tab reaches each check box and switch of the page, and the one with the keyboard
    // focus shows the buttons' 2 px ring 3 px outside its box and label, also where its
    // row gives it more width; a click gives the focus without the ring.
    function test_check_boxes_and_switches_show_the_focus_ring_data() {
        return [
            { tag: "Settings", page: Pages.Settings,
              names: ["Start Easelry with Windows", "Start minimized", "Remove matte when displaying artwork"] },
            { tag: "Automation", page: Pages.Automation, names: ["Automatic artwork rotation"] },
        ]
    }
    function test_check_boxes_and_switches_show_the_focus_ring(data) {
        WindowFacade.startWithWindows = true
        mouseClick(entry(data.tag))
        tryCompare(WindowFacade, "shownPage", data.page, 10000)
        const ringOf = control => {
            for (let i = 0; i < control.children.length; ++i)
                if (control.children[i].objectName === "focusRing") return control.children[i]
            return null
        }
        const reached = []
        for (let press = 0; press < 40 && reached.length < data.names.length; ++press) {
            keyClick(Qt.Key_Tab)
            const focused = window.activeFocusItem
            const name = focused ? focused.Accessible.name : ""
            if (data.names.indexOf(name) < 0 || reached.indexOf(name) >= 0) continue
            reached.push(name)
            const ring = ringOf(focused)
            verify(ring !== null && ring.visible, name + " shows a ring")
            compare(ring.border.width, 2)
            verify(Qt.colorEqual(ring.border.color, Theme.ink), name + "'s ring colour")
            compare(ring.x, -3)
            compare(ring.y, -3)
            compare(ring.width, focused.implicitWidth + 6)
            compare(ring.height, focused.height + 6)
        }
        compare(reached.sort(), data.names.slice().sort(), "Tab reached every one")
        const clicked = find(window.page, data.names[0])
        keyClick(Qt.Key_Tab)
        verify(!clicked.activeFocus)
        const was = clicked.checked
        mouseClick(clicked)
        tryVerify(() => clicked.activeFocus)
        verify(clicked.checked !== was)
        const ring = ringOf(clicked)
        verify(ring === null || !ring.visible, "no ring after a click")
        WindowFacade.startWithWindows = false
    }

    // At the least window size, whatever page the focus comes from (a field of another
    // page had it), Tab goes round the page's fields, check boxes, switches, combo boxes
    // and views that take keys, each one shown whole within the page as it gets the
    // focus; a page with none leaves the focus on no item.
    function test_tab_goes_only_to_controls_in_view_data() {
        return [
            { tag: "TV", page: Pages.Tv, from: Pages.Settings,
              names: ["TV address", "Brightness", "Motion sensitivity", "Sleep after"] },
            { tag: "Collections", page: Pages.Collections, names: ["Search filenames", "Filter"] },
            { tag: "TV Art", page: Pages.TvArt, names: [] },
            { tag: "Automation", page: Pages.Automation,
              names: ["Automatic artwork rotation", "Time", "Selection", "Keep on TV"] },
            { tag: "Activity", page: Pages.Activity, names: ["Activity log"] },
            { tag: "Settings", page: Pages.Settings,
              names: ["Theme", "Start Easelry with Windows", "Remove matte when displaying artwork"] },
            { tag: "About", page: Pages.About, names: [] },
            { tag: "Interface", page: Pages.Interface, names: ["SpecTextField", "SpecCheckBox"] },
        ]
    }
    function test_tab_goes_only_to_controls_in_view(data) {
        window.width = window.minimumWidth
        window.height = window.minimumHeight
        const show = page => {
            WindowFacade.currentPage = page
            tryCompare(WindowFacade, "shownPage", page, 2000)
            tryCompare(WindowFacade, "pageTransition", false, 2000)
            waitForRendering(window.contentItem)
        }
        const label = item => {
            for (let at = item; at !== null; at = at.parent) {
                if (at.Accessible.name) return at.Accessible.name
                if (at.objectName) return at.objectName
            }
            return String(item)
        }
        show(data.from ?? Pages.Tv)
        keyClick(Qt.Key_Tab)
        verify(window.activeFocusItem !== window.contentItem, "a control of the first page has the focus")
        show(data.page)
        const reached = []
        const check = afterTab => {
            const focused = window.activeFocusItem
            if (focused === window.contentItem) {
                verify(!afterTab || data.names.length === 0, "Tab gave the focus to no item")
                return
            }
            const name = label(focused)
            verify(data.names.indexOf(name) >= 0, "a control of the page: " + name)
            verify(focused.visible && focused.enabled, name + " can be seen and used")
            const box = focused.mapToItem(null, 0, 0, focused.width, focused.height)
            const view = window.page.mapToItem(null, 0, 0, window.page.width, window.page.height)
            // Within half a pixel: the page may still be sliding in.
            verify(box.x > view.x - 0.5 && box.y > view.y - 0.5 && box.x + box.width < view.x + view.width + 0.5
                   && box.y + box.height < view.y + view.height + 0.5,
                   name + " in view: " + JSON.stringify(box) + " in " + JSON.stringify(view))
            if (reached.indexOf(name) < 0) reached.push(name)
        }
        check(false)
        for (let press = 0; press < 2 * data.names.length + 2; ++press) {
            keyClick(Qt.Key_Tab)
            waitForRendering(window.contentItem)
            check(true)
        }
        compare(reached.sort(), data.names.slice().sort(), "Tab reached every one")
    }
}
