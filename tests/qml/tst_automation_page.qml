import QtQuick
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "AutomationPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["runRotationNow", "saveAutomation"]
    }

    // A window of its own, sized like the page area's page (1000 px page area).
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
        AutomationPage {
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
        testHooks.setCollectionCount(0)
        WindowFacade.rotationEnabled = false
        WindowFacade.rotationTime = "07:00"
        WindowFacade.selectionOrder = "Random, no repeats"
        WindowFacade.retentionCount = 10
        WindowFacade.tvConnected = false
        WindowFacade.busy = false
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(host.contentItem)
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found !== null, name)
        return found
    }
    function type(text) {
        for (const c of text) keyClick(c)
    }

    function test_a_new_page_shows_what_the_window_holds() {
        WindowFacade.rotationEnabled = true
        WindowFacade.rotationTime = "21:30"
        WindowFacade.selectionOrder = "Sequential"
        WindowFacade.retentionCount = 25
        const fresh = createTemporaryObject(pageComponent, host.contentItem)
        compare(findChild(fresh, "rotationSwitch").checked, true)
        compare(findChild(fresh, "timeField").text, "21:30")
        compare(findChild(fresh, "selectionBox").displayText, "Sequential")
        compare(findChild(fresh, "retentionField").value, 25)
    }

    function test_every_edit_writes_the_window_at_once() {
        mouseClick(item("rotationSwitch"))
        compare(WindowFacade.rotationEnabled, true)

        const time = item("timeField")
        mouseClick(time)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Delete)
        compare(WindowFacade.rotationTime, "")
        compare(time.placeholderText, "07:00")
        type("abc")
        compare(WindowFacade.rotationTime, "abc")

        // Set from outside: the box shows the text, also one it does not list.
        WindowFacade.selectionOrder = "Sequential"
        compare(item("selectionBox").displayText, "Sequential")
        WindowFacade.selectionOrder = "odd"
        compare(item("selectionBox").displayText, "odd")
        // The rotation switch leaves the other fields usable.
        mouseClick(item("rotationSwitch"))
        compare(WindowFacade.rotationEnabled, false)
        verify(time.enabled && item("selectionBox").enabled && item("retentionField").enabled)
    }

    function test_typed_retention_counts_on_every_edit_within_one_to_a_hundred() {
        const spin = item("retentionField")
        mouseClick(spin.contentItem)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_1)
        compare(WindowFacade.retentionCount, 1)
        keyClick(Qt.Key_5)
        compare(WindowFacade.retentionCount, 15)
        // 150 gives no count: the count the field had before the edit stands, not 15.
        keyClick(Qt.Key_0)
        compare(WindowFacade.retentionCount, 10)
        compare(spin.contentItem.text, "150")
        mouseClick(spin.up.indicator)
        compare(WindowFacade.retentionCount, 11)
        compare(spin.contentItem.text, "11")

        keyClick(Qt.Key_A, Qt.ControlModifier)
        type("7.9")
        compare(WindowFacade.retentionCount, 7)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_0)
        compare(WindowFacade.retentionCount, 11)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_X)  // not a number: cannot be typed
        keyClick(Qt.Key_Minus)
        compare(WindowFacade.retentionCount, 11)

        WindowFacade.retentionCount = 100
        mouseClick(spin.up.indicator)
        compare(WindowFacade.retentionCount, 100)
        WindowFacade.retentionCount = 1
        mouseClick(spin.down.indicator)
        compare(WindowFacade.retentionCount, 1)
    }

    // A count outside 1-100 that the window holds (a stored one) is shown as it is and
    // kept by a save; only a step that lands within 1-100 changes it.
    function test_a_count_from_elsewhere_outside_the_range_is_shown_unchanged_data() {
        return [
            { tag: "1000", count: 1000, up: 1000, down: 1000 },
            { tag: "150", count: 150, up: 150, down: 150 },
            { tag: "101", count: 101, up: 101, down: 100 },
            { tag: "0", count: 0, up: 1, down: 0 },
        ]
    }
    function test_a_count_from_elsewhere_outside_the_range_is_shown_unchanged(data) {
        WindowFacade.retentionCount = data.count
        const fresh = createTemporaryObject(pageComponent, host.contentItem)
        page.visible = false
        waitForRendering(host.contentItem)
        const spin = findChild(fresh, "retentionField")
        compare(spin.value, data.count)
        compare(spin.contentItem.text, String(data.count))
        // Saving as it stands keeps it: no refusal, the save is raised.
        mouseClick(findChild(fresh, "saveButton"))
        compare(WindowFacade.retentionCount, data.count)
        verify(!findChild(fresh, "retentionFieldMark").visible)
        compare(raised.list(), ["saveAutomation"])
        // Enter on the untouched text keeps it too.
        mouseClick(spin.contentItem)
        keyClick(Qt.Key_Return)
        compare(WindowFacade.retentionCount, data.count)
        compare(spin.contentItem.text, String(data.count))
        verify(!findChild(fresh, "retentionFieldMark").visible)

        // The buttons, and the arrow keys in the field, step the same way.
        for (const [button, key, expected] of [["up", Qt.Key_Up, data.up], ["down", Qt.Key_Down, data.down]]) {
            WindowFacade.retentionCount = data.count
            mouseClick(spin[button].indicator)
            compare(WindowFacade.retentionCount, expected, button)
            compare(spin.value, expected, button)
            compare(spin.contentItem.text, String(expected), button)
            WindowFacade.retentionCount = data.count
            spin.contentItem.forceActiveFocus()
            keyClick(key)
            compare(WindowFacade.retentionCount, expected, button + " key")
            compare(spin.contentItem.text, String(expected), button + " key")
        }
    }

    // Enter, Tab and Save commit the text: the field then shows the count the window
    // holds (and a save stores), or keeps a number outside 1-100 as typed, marked and
    // refused, never clamped.
    function test_committing_the_retention_text_shows_the_count_or_refuses_it_data() {
        const rows = []
        const cases = [
            { typed: "150", count: 10, refused: true },
            { typed: "0", count: 10, refused: true },
            { typed: "", count: 10, text: "10" },
            { typed: ".", count: 10, text: "10" },
            { typed: "15", count: 15, text: "15" },
            { typed: "100", count: 100, text: "100" },
            { typed: "7.9", count: 7, text: "7" },
        ]
        const commits = [["Enter", Qt.Key_Return], ["keypad Enter", Qt.Key_Enter], ["Tab", Qt.Key_Tab], ["Save", null]]
        for (const c of cases)
            for (const [how, key] of commits)
                rows.push(Object.assign({ tag: "'" + c.typed + "' and " + how, key: key }, c))
        return rows
    }

    function test_committing_the_retention_text_shows_the_count_or_refuses_it(data) {
        const spin = item("retentionField")
        const mark = item("retentionFieldMark")
        mouseClick(spin.contentItem)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Delete)
        type(data.typed)
        if (data.key === null) mouseClick(item("saveButton"))
        else keyClick(data.key)
        compare(WindowFacade.retentionCount, data.count)
        compare(spin.value, data.count)
        compare(spin.contentItem.text, data.refused ? data.typed : data.text)
        compare(mark.visible, !!data.refused)
        const error = findChild(page, "retentionError")
        compare(error.visible, !!data.refused)
        if (data.refused) verify(error.text.indexOf("from 1 to 100") >= 0, error.text)
        // Save after the commit: a refused count saves nothing.
        mouseClick(item("saveButton"))
        compare(raised.list().indexOf("saveAutomation") >= 0, !data.refused)
        if (data.refused) {
            // A new edit withdraws the refusal.
            mouseClick(spin.contentItem)
            keyClick(Qt.Key_A, Qt.ControlModifier)
            type("12")
            verify(!mark.visible)
            compare(WindowFacade.retentionCount, 12)
        }
    }

    function test_run_now_needs_a_television_a_collection_and_no_job_data() {
        return [
            { tag: "nothing", connected: false, collections: 0, busy: false, enabled: false },
            { tag: "no collection", connected: true, collections: 0, busy: false, enabled: false },
            { tag: "not connected", connected: false, collections: 2, busy: false, enabled: false },
            { tag: "busy", connected: true, collections: 1, busy: true, enabled: false },
            { tag: "ready", connected: true, collections: 1, busy: false, enabled: true },
        ]
    }
    function test_run_now_needs_a_television_a_collection_and_no_job(data) {
        WindowFacade.tvConnected = data.connected
        testHooks.setCollectionCount(data.collections)
        WindowFacade.busy = data.busy
        const runNow = item("runNowButton")
        compare(runNow.enabled, data.enabled)
        mouseClick(runNow)
        compare(raised.list(), data.enabled ? ["runRotationNow"] : [])
        // Saving works whatever the state.
        verify(item("saveButton").enabled)
        mouseClick(item("saveButton"))
        compare(raised.list().slice(-1)[0], "saveAutomation")
    }

    function test_layout() {
        const card = item("card")
        compare(card.y, 116 + 16)
        compare(card.width, 936)
        const time = item("timeField")
        const box = item("selectionBox")
        const spin = item("retentionField")
        // The three fields start in one column after the 150 px labels.
        compare(time.mapToItem(card, 0, 0).x, 24 + 150 + 12)
        compare(box.mapToItem(card, 0, 0).x, 24 + 150 + 12)
        compare(spin.mapToItem(card, 0, 0).x, 24 + 150 + 12)
        compare(time.width, 160)
        verify(box.width >= 220 && spin.width >= 128)
        verify(time.height >= 32 && box.height >= 32 && spin.height >= 30)
        // The switch at the row's right end; the buttons at the left, 8 px apart.
        const toggle = item("rotationSwitch")
        compare(toggle.mapToItem(card, 0, 0).x + toggle.width, 936 - 24)
        const save = item("saveButton")
        const runNow = item("runNowButton")
        compare(save.mapToItem(card, 0, 0).x, 24)
        compare(runNow.x, save.x + save.width + 8)
        compare(save.height, 32)
    }

    // The card's rows share their spare width equally between the control and the rest
    // of the row: at 878 px (the page of a 1180 px window) Selection is 438 px wide.
    function test_spare_width_is_shared_by_the_field_and_the_rest_of_its_row_data() {
        return [
            { tag: "878 px page", width: 878, selection: 438 },
            { tag: "936 px page", width: 936, selection: 467 },
            { tag: "1400 px page", width: 1400, selection: 699 },
        ]
    }

    function test_spare_width_is_shared_by_the_field_and_the_rest_of_its_row(data) {
        page.width = data.width
        const card = item("card")
        tryCompare(card, "width", data.width)
        const box = item("selectionBox")
        const spin = item("retentionField")
        tryCompare(box, "width", data.selection)
        // The rest of the row beyond each control is as wide as the control grew.
        const spare = data.width - 2 * 24 - 150 - 2 * 12
        compare(spare - box.width, box.width - 220)
        const spinMinimum = Math.max(spin.implicitWidth, 128)
        compare(spin.width - spinMinimum, spare - spin.width)
        if (spinMinimum === 128 && data.width === 878) compare(spin.width, 392)
    }

    // A page made before its area has its width (while the window is being built)
    // shares the spare width again once it has it.
    function test_a_page_made_before_it_has_its_width_shares_it_once_it_has_it() {
        const early = createTemporaryObject(pageComponent, host.contentItem, { width: 0, height: 0 })
        waitForRendering(host.contentItem)
        early.width = 878
        early.height = 696
        tryCompare(findChild(early, "selectionBox"), "width", 438)
        tryCompare(findChild(early, "retentionField"), "width", 392)
    }

    function test_colours_follow_the_theme() {
        for (const dark of [false, true]) {
            testHooks.setDark(dark)
            const card = item("card")
            verify(Qt.colorEqual(card.color, Theme.surface))
            verify(Qt.colorEqual(card.border.color, Theme.divider))
            verify(Qt.colorEqual(Theme.surface, dark ? Qt.rgba(26 / 255, 26 / 255, 23 / 255, 1)
                                                      : Qt.rgba(250 / 255, 249 / 255, 245 / 255, 1)))
        }
    }
}
