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
}
