import QtQuick
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "SettingsPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["saveSettings", "openDataFolder"]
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
        SettingsPage {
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
        WindowFacade.theme = "System"
        WindowFacade.startWithWindows = false
        WindowFacade.startMinimized = false
        WindowFacade.removeMatte = true
        WindowFacade.busy = false
        WindowFacade.dataFolder = "/home/me/Easelry/data"
        WindowFacade.collectionsFolder = "/home/me/Easelry/data/collections"
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(host.contentItem)
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found !== null, name)
        return found
    }

    function test_the_theme_box_shows_the_window_text_and_changes_no_colour() {
        const box = item("themeBox")
        compare(box.displayText, "System")
        compare(box.model, ["System", "Light", "Dark"])
        WindowFacade.theme = "Dark"
        compare(box.displayText, "Dark")
        WindowFacade.theme = ""
        compare(box.displayText, "")
        // Choosing an entry writes the window; the look changes only when saved.
        box.activated(2)
        compare(WindowFacade.theme, "Dark")
        compare(Theme.dark, false)
        compare(raised.list(), [])
    }

    function test_start_minimized_follows_start_with_the_system() {
        const withSystem = item("startWithSystem")
        const minimized = item("startMinimized")
        compare(minimized.enabled, false)
        mouseClick(minimized)
        compare(WindowFacade.startMinimized, false)
        mouseClick(withSystem)
        compare(WindowFacade.startWithWindows, true)
        compare(minimized.enabled, true)
        mouseClick(minimized)
        compare(WindowFacade.startMinimized, true)
        // Clearing it disables the choice and keeps it.
        mouseClick(withSystem)
        compare(minimized.enabled, false)
        compare(minimized.checked, true)
        compare(WindowFacade.startMinimized, true)
        mouseClick(item("removeMatte"))
        compare(WindowFacade.removeMatte, false)
    }

    function test_folders_and_buttons() {
        compare(item("dataRow").value, "/home/me/Easelry/data")
        compare(item("collectionsRow").value, "/home/me/Easelry/data/collections")
        WindowFacade.busy = true
        const save = item("saveButton")
        const open = item("openFolderButton")
        verify(save.enabled && open.enabled)
        compare(open.x, save.x + save.width + 8)
        mouseClick(save)
        mouseClick(open)
        compare(raised.list(), ["saveSettings", "openDataFolder"])
    }

    // The theme box and the rest of its row share the spare width equally: 413 px at
    // the 878 px page of a 1180 px window.
    function test_the_theme_box_takes_half_the_spare_width_data() {
        return [
            { tag: "878 px page", width: 878, box: 413 },
            { tag: "936 px page", width: 936, box: 442 },
        ]
    }

    function test_the_theme_box_takes_half_the_spare_width(data) {
        page.width = data.width
        tryCompare(item("card"), "width", data.width)
        tryCompare(item("themeBox"), "width", data.box)
    }

    function test_layout_and_colours() {
        const card = item("card")
        compare(card.y, 116 + 16)
        const box = item("themeBox")
        compare(box.mapToItem(card, 0, 0).x, 24 + 160 + 12)
        verify(box.width >= 180)
        const minimized = item("startMinimized")
        compare(minimized.width, 936 - 48)
        verify(item("startWithSystem").width < 936 - 48)
        for (const dark of [false, true]) {
            testHooks.setDark(dark)
            verify(Qt.colorEqual(card.color, Theme.surface))
            verify(Qt.colorEqual(card.border.color, Theme.divider))
        }
    }
}
