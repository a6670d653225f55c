import QtQuick
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "TvPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["applyArtSetting", "connectTv", "findTv", "readArtSettings", "setArtMode", "useDiscoveredTv"]
    }

    Component {
        id: hostComponent
        Window {
            width: 960
            height: 1400
            visible: true
        }
    }
    Component {
        id: pageComponent
        TvPage {
            width: 900
            height: 1380
        }
    }
    TextMetrics {
        id: metrics
        font.family: Theme.fontSans
        font.pixelSize: 13
        font.weight: Font.Medium
    }

    property var host: null
    property var page: null

    readonly property var gatedButtons: ["Enter Art Mode", "Exit Art Mode", "Read supported settings",
        "Apply the brightness value", "Apply the motion sensitivity", "Apply the sleep timer"]
    readonly property var twoRows: [
        { name: "Living room", details: "QE55  |  The Frame  |  on  |  127.0.0.5", address: "127.0.0.5",
          isFrame: true, reachable: true },
        { name: "Saved TV", details: "Previously selected  |  Currently unreachable  |  127.0.0.6",
          address: "127.0.0.6", isFrame: false, reachable: false },
    ]

    function resetFacade() {
        testHooks.setDiscoveredTvs([])
        WindowFacade.busy = false
        WindowFacade.tvConnected = false
        WindowFacade.tvAddress = ""
        WindowFacade.brightness = "0"
        WindowFacade.brightnessSensor = false
        WindowFacade.motionSensitivity = "2"
        WindowFacade.sleepTimer = "Off"
        WindowFacade.artModeOn = false
        WindowFacade.lastError = "None"
    }

    function init() {
        testHooks.resetHint()
        testHooks.setDark(false)
        resetFacade()
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(host.contentItem)
        raised.clear()
    }
    function cleanup() {
        resetFacade()
    }

    // The visible item whose accessible name (or object name) is `name`.
    function find(name, from) {
        const walk = item => {
            if (!item || !item.visible) return null
            if (item.objectName === name || (item.Accessible && item.Accessible.name === name)) return item
            for (let k = 0; k < item.children.length; ++k) {
                const found = walk(item.children[k])
                if (found) return found
            }
            return null
        }
        const found = walk(from || page)
        return found
    }
    function need(name) {
        const item = find(name)
        verify(item !== null, "no item " + name)
        return item
    }
    function rowValue(label) {
        const walk = item => {
            if (item.label === label && item.value !== undefined) return item.value
            for (let k = 0; k < item.children.length; ++k) {
                const v = walk(item.children[k])
                if (v !== null) return v
            }
            return null
        }
        return walk(page)
    }
    function clickOn(name) {
        const item = need(name)
        testHooks.hover(item, item.width / 2, item.height / 2)
        mouseClick(item, item.width / 2, item.height / 2)
    }
    function xIn(item, card) {
        return item.mapToItem(card, 0, 0).x
    }

    function test_a_fresh_page_shows_the_window_defaults() {
        compare(rowValue("Reachable"), "Not checked")
        compare(rowValue("Authentication"), "Not connected")
        compare(rowValue("Device name"), "Unknown")
        compare(rowValue("Model"), "Unknown")
        compare(rowValue("Art API"), "Not checked  |  Version Unknown")
        compare(rowValue("Art Mode"), "Unknown")
        compare(rowValue("Last error"), "None")
        compare(rowValue("TV response"), "Not queried")
        compare(need("TV address").placeholderText, "192.168.1.80")
        verify(need("Find TV").enabled)
        verify(need("Connect").enabled)
        for (const name of gatedButtons) verify(!need(name).enabled, name)
        verify(!need("Brightness sensor").enabled, "the sensor needs the connection")
        compare(need("Motion sensitivity").currentText, "2")
        compare(need("Sleep after").currentText, "Off")
        compare(need("Motion sensitivity").model, ["1", "2", "3"])
        compare(need("Sleep after").model, ["Off", "5", "15", "30", "60", "120", "240"])
        verify(find("discoveredTvs") === null)
    }

    function test_button_and_input_geometry() {
        for (const label of ["Find TV", "Connect", "Enter Art Mode", "Exit Art Mode", "Read supported settings"]) {
            const button = need(label)
            metrics.text = label
            compare(button.width, Math.ceil(metrics.advanceWidth) + 48, label)
            compare(button.height, 32, label)
        }
        for (const hint of ["Apply the brightness value", "Apply the motion sensitivity", "Apply the sleep timer"]) {
            compare(need(hint).width, 32, hint)
            compare(need(hint).height, 32, hint)
            compare(need(hint).iconSize, 18, hint)
        }
        const card = need("controlsCard")
        const inputs = [["Brightness", 64, "Apply the brightness value", 246],
                        ["Motion sensitivity", 70, "Apply the motion sensitivity", 252],
                        ["Sleep after", 90, "Apply the sleep timer", 272]]
        for (const [name, width, apply, applyX] of inputs) {
            compare(xIn(need(name), card), 174, name)
            compare(need(name).width, width, name)
            compare(xIn(need(apply), card), applyX, apply)
        }
        compare(xIn(need("Brightness sensor"), card), 306)
        // The read button keeps its right edge 16 px inside the card.
        const read = need("Read supported settings")
        compare(xIn(read, card) + read.width, card.width - 16)

        // Connecting widens the connect button; Find TV keeps its place at the field's end.
        const findX = xIn(need("Find TV"), need("addressCard"))
        WindowFacade.tvConnected = true
        metrics.text = "Reconnect"
        tryCompare(need("Reconnect"), "width", Math.ceil(metrics.advanceWidth) + 48)
        const address = need("addressCard")
        tryVerify(() => xIn(need("Reconnect"), address) + need("Reconnect").width === address.width - 16)
        verify(xIn(need("Find TV"), address) < findX)
    }

    function test_busy_disables_every_button_and_shows_the_bar() {
        WindowFacade.tvConnected = true
        const card = need("addressCard")
        const idleHeight = card.height
        for (const name of gatedButtons) verify(need(name).enabled, name)
        verify(need("Brightness sensor").enabled)
        testHooks.setWorkPage(Pages.Tv)  // a job of this page
        WindowFacade.busy = true
        for (const name of gatedButtons.concat(["Find TV", "Reconnect"])) verify(!need(name).enabled, name)
        verify(!need("TV address").enabled)
        verify(!need("Brightness sensor").enabled)
        const bar = need("Working")
        compare(bar.height, 3)
        tryCompare(bar, "width", need("TV address").parent.width)
        // The status place keeps its height: nothing below it moves as a job starts and ends.
        compare(card.height, idleHeight)
        WindowFacade.busy = false
        tryVerify(() => find("Working") === null)
        compare(card.height, idleHeight)
    }

    // A failure of the page's job, alone, with its cause and with how to go on, moves
    // none of the cards: the status place keeps the room of two lines. Another page's
    // work that runs meanwhile shows its line in the advice's place.
    function test_a_failure_moves_no_card_data() {
        const cause = "Connecting to 127.0.0.8 on port 8002: the TV did not answer the Art channel, connection refused"
        const advice = "Check the address, then select Connect again"
        const rows = []
        for (const [kind, withCause, withAdvice] of [["alone", "", ""], ["with its cause", cause, ""],
                                                     ["with its cause and advice", cause, advice]]) {
            for (const work of [false, true])
                rows.push({ tag: "a failure " + kind + (work ? ", then another page's work" : ""),
                            cause: withCause, advice: withAdvice, work: work })
        }
        return rows
    }
    function test_a_failure_moves_no_card(data) {
        const cards = ["addressCard", "statusCard", "controlsCard"].map(need)
        const places = () => cards.map(card => [card.mapToItem(page, 0, 0).y, card.height])
        const before = places()
        const unmoved = what => {
            waitForRendering(host.contentItem)
            compare(places(), before, what)
        }
        const detailLines = () => ["jobStatusCause", "jobStatusAdvice", "jobStatusWork"].filter(name => find(name))
        testHooks.setWorkPage(Pages.Tv)
        WindowFacade.statusText = "Connect failed"
        WindowFacade.lastError = data.cause.length > 0 ? data.cause : "None"
        WindowFacade.statusKind = StatusKind.Failed
        if (data.advice.length > 0) testHooks.setAdvice(Pages.Tv, data.advice)
        const expected = []
        if (data.cause.length > 0) expected.push("jobStatusCause")
        if (data.advice.length > 0) expected.push("jobStatusAdvice")
        tryCompare(need("jobStatusLine"), "text", "Connect failed")
        compare(detailLines(), expected)
        if (data.cause.length > 0) compare(need("jobStatusCause").text, data.cause)
        if (data.advice.length > 0) compare(need("jobStatusAdvice").text, data.advice)
        unmoved("failed")
        if (data.work) {
            testHooks.setWorkPage(Pages.Collections)
            WindowFacade.busy = true
            WindowFacade.progress = 0.4
            WindowFacade.statusText = "Uploading 17 of 40"
            WindowFacade.statusKind = StatusKind.Working
            tryCompare(need("jobStatusWork"), "text", "Uploading 17 of 40")
            compare(need("jobStatusLine").text, "Connect failed")
            // The advice names commands the work greys: the work's line stands in its place.
            compare(detailLines(), data.cause.length > 0 ? ["jobStatusCause", "jobStatusWork"] : ["jobStatusWork"])
            unmoved("another page's work")
            WindowFacade.busy = false
            tryVerify(() => find("jobStatusWork") === null)
            compare(detailLines(), expected)
            unmoved("the work ended")
            testHooks.setWorkPage(Pages.Tv)
        }
        WindowFacade.statusKind = StatusKind.Done
        tryVerify(() => detailLines().length === 0)
        unmoved("answered")
        WindowFacade.statusText = ""
        WindowFacade.statusKind = StatusKind.Idle
    }

    // Work that greys the page shows on it, whichever page started it: the bar and a
    // line naming the work. The page's own outcome stays in its status line.
    function test_work_from_any_page_shows_its_bar_and_line_data() {
        return [
            { tag: "started on the TV page", page: Pages.Tv, work: "Connecting to the TV",
              own: "Connecting to the TV" },
            { tag: "started on Collections", page: Pages.Collections, work: "Uploading 3 of 42",
              own: "Connected to the Art Mode API" },
        ]
    }
    function test_work_from_any_page_shows_its_bar_and_line(data) {
        WindowFacade.tvConnected = true
        testHooks.setWorkPage(Pages.Tv)
        WindowFacade.statusText = "Connected to the Art Mode API"
        WindowFacade.statusKind = StatusKind.Done
        const card = need("addressCard")
        const idleHeight = card.height
        verify(find("Working") === null)

        testHooks.setWorkPage(data.page)
        WindowFacade.busy = true
        WindowFacade.progress = 0
        WindowFacade.statusText = data.work
        WindowFacade.statusKind = StatusKind.Working
        verify(!need("Reconnect").enabled)
        const bar = need("Working")
        compare(bar.height, 3)
        tryCompare(bar, "width", need("TV address").parent.width)
        compare(need("jobStatusLine").text, data.own)
        if (data.page === Pages.Tv) {
            verify(find("jobStatusWork") === null, "the status line names the page's own work")
        } else {
            const line = need("jobStatusWork")
            compare(line.text, data.work)
            sameColor(line.color, Theme.muted, "the work line")
            const banner = need("jobStatusLine")
            tryVerify(() => line.mapToItem(card, 0, 0).y >= banner.mapToItem(card, 0, banner.height).y,
                      5000, "the work line sits under the page's own status")
        }
        // The line takes room the status place keeps: the card does not grow.
        compare(card.height, idleHeight)

        WindowFacade.busy = false
        tryVerify(() => find("Working") === null)
        verify(find("jobStatusWork") === null)
        testHooks.setWorkPage(Pages.Tv)
        WindowFacade.statusText = ""
        WindowFacade.statusKind = StatusKind.Idle
    }

    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
    }

    function test_buttons_raise_their_signals() {
        WindowFacade.tvConnected = true
        WindowFacade.brightness = " 50 "
        clickOn("Find TV")
        clickOn("Reconnect")
        clickOn("Enter Art Mode")
        clickOn("Exit Art Mode")
        clickOn("Read supported settings")
        clickOn("Apply the brightness value")
        clickOn("Apply the motion sensitivity")
        clickOn("Apply the sleep timer")
        WindowFacade.sleepTimer = "30"
        clickOn("Apply the sleep timer")
        compare(raised.list(), ["findTv", "connectTv", "setArtMode true", "setArtMode false", "readArtSettings",
                                  "applyArtSetting brightness  50 ", "applyArtSetting motion_sensitivity 2",
                                  "applyArtSetting motion_timer off", "applyArtSetting motion_timer 30"])
        raised.clear()
        // Disconnected, the six gated buttons raise nothing.
        WindowFacade.tvConnected = false
        for (const name of gatedButtons) clickOn(name)
        compare(raised.list(), [])
    }

    function test_fields_follow_the_window_both_ways() {
        const field = need("TV address")
        field.forceActiveFocus()
        keyClick("1")
        keyClick("2")
        compare(WindowFacade.tvAddress, "12")
        WindowFacade.tvAddress = "127.0.0.5"
        compare(field.text, "127.0.0.5")
        keyClick(Qt.Key_Return)
        compare(raised.list(), ["connectTv"])

        WindowFacade.sleepTimer = "120"
        compare(need("Sleep after").currentText, "120")
        const motion = need("Motion sensitivity")
        motion.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(WindowFacade.motionSensitivity, "3")
        WindowFacade.motionSensitivity = "1"
        compare(motion.currentText, "1")
        compare(raised.list(), ["connectTv"], "choosing sends nothing")
    }

    function test_the_sensor_sends_at_once_and_follows_the_window_back() {
        WindowFacade.tvConnected = true
        const box = need("Brightness sensor")
        mouseClick(box, 10, box.height / 2)
        compare(WindowFacade.brightnessSensor, true)
        compare(raised.list(), ["applyArtSetting brightness_sensor on"])
        // The shell puts it back when applying fails.
        WindowFacade.brightnessSensor = false
        compare(box.checked, false)
        mouseClick(box, 10, box.height / 2)
        compare(raised.list(), ["applyArtSetting brightness_sensor on", "applyArtSetting brightness_sensor on"])
    }

    function test_the_discovered_panel_lists_rows_and_picks_one() {
        const statusCard = need("statusCard")
        const alone = statusCard.y
        WindowFacade.tvAddress = "127.0.0.6"
        testHooks.setDiscoveredTvs(twoRows)
        const panel = need("discoveredTvs")
        // Heading, note, two 64 px rows, 8 px between them and 16 px of padding around.
        const heading = panel.children[0].children[0]
        const note = panel.children[0].children[1]
        tryCompare(panel, "height", 32 + heading.height + note.height + 2 * 64 + 3 * 8)
        tryCompare(statusCard, "y", alone + panel.height + 16)
        const first = need("Connect to Living room, 127.0.0.5")
        const second = need("Connect to Saved TV, 127.0.0.6")
        verify(!first.primary)
        verify(second.primary, "the row of the entered address is the current one")
        compare(second.height, 32)
        mouseClick(first, 5, 5)
        compare(raised.list(), ["useDiscoveredTv 0"])

        WindowFacade.busy = true
        verify(!first.enabled)
        mouseClick(first, 5, 5)
        compare(raised.list(), ["useDiscoveredTv 0"])
        WindowFacade.busy = false

        // Each row is 64 px and 8 px apart: one row fewer, 72 px less.
        const twoHigh = panel.height
        testHooks.setDiscoveredTvs([twoRows[0]])
        tryCompare(panel, "height", twoHigh - 72)
        testHooks.setDiscoveredTvs([])
        tryVerify(() => find("discoveredTvs") === null)
        tryCompare(statusCard, "y", alone)
    }

    function test_a_hint_goes_when_its_button_is_disabled_or_removed() {
        testHooks.setHintDelay(1)
        const findTv = need("Find TV")
        testHooks.hover(findTv, 5, 5)
        tryCompare(HintState, "visible", true)
        compare(HintState.text, "Scan the local network for Samsung TVs")
        WindowFacade.busy = true
        compare(HintState.visible, false)
        WindowFacade.busy = false

        testHooks.setDiscoveredTvs(twoRows)
        const row = need("Connect to Living room, 127.0.0.5")
        testHooks.hover(row, 5, 5)
        tryCompare(HintState, "text", "Use this TV")
        verify(HintState.visible)
        testHooks.setDiscoveredTvs([])
        tryCompare(HintState, "visible", false)
        testHooks.setHintDelay(400)
    }

    function test_the_illustration_follows_connection_and_art_mode() {
        const illustration = need("illustration")
        compare(illustration.artMode, false)
        compare(illustration.connected, false)
        WindowFacade.tvConnected = true
        WindowFacade.artModeOn = true
        compare(illustration.artMode, true)
        compare(illustration.connected, true)
        compare(illustration.width, 112)
        compare(illustration.height, 112 * 84 / 120)
    }
}
