import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "TvArtPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["artGridWidthChanged", "deleteDuplicates", "deleteTvArtwork", "displayArtwork", "mirrorCollections", "removeMattes", "selectTvArtwork", "syncCollections"]
    }

    Component {
        id: hostComponent
        Window {
            width: 1000
            height: 760
            visible: true
        }
    }
    Component {
        id: pageComponent
        TvArtPage {
            x: 32
            y: 32
            width: 878
            height: 696
        }
    }
    property var host: null
    property var page: null

    function init() {
        testHooks.resetHint()
        testHooks.setHintDelay(1)
        testHooks.setDark(false)
        testHooks.setTvArtworks(0)
        WindowFacade.busy = false
        WindowFacade.tvConnected = false
        WindowFacade.tvArtLoaded = false
        WindowFacade.selectedArtworkId = ""
        WindowFacade.selectedArtworkDetails = ""
        WindowFacade.artGridColumns = 3
        WindowFacade.statusText = "Ready"
        WindowFacade.statusKind = StatusKind.Idle
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(page)
        raised.clear()
    }
    function cleanup() {
        testHooks.hover(host.contentItem, 990, 750)
    }

    // The visible item under `item` whose Accessible.name is `name`.
    function named(item, name) {
        if (!item.visible) return null
        if (item.Accessible.name === name) return item
        const children = item.children
        for (let i = children.length - 1; i >= 0; --i) {
            const found = named(children[i], name)
            if (found) return found
        }
        return null
    }
    function find(name) {
        return named(host.contentItem, name)
    }
    // Waits (bounded) for the item named `name` and gives it.
    function present(name) {
        tryVerify(() => find(name) !== null, 5000, name)
        return find(name)
    }
    function absent(name) {
        tryVerify(() => find(name) === null, 5000, name + " should be gone")
    }
    function showing(item, text) {
        if (!item.visible) return false
        if (item.text === text) return true
        for (let i = 0; i < item.children.length; ++i)
            if (showing(item.children[i], text)) return true
        return false
    }
    function at(item, x, y) {
        return item.mapToItem(host.contentItem, x, y)
    }
    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
    }
    // The layouts above an item place it when they are polished.
    function settled(item) {
        for (let up = item; up; up = up.parent) waitForItemPolished(up)
        return item
    }
    function clickOn(item) {
        settled(item)
        const p = at(item, item.width / 2, item.height / 2)
        testHooks.hover(host.contentItem, p.x, p.y)
        mouseClick(host.contentItem, p.x, p.y)
    }

    function test_countAndPanelFollowTheRows_data() {
        return [
            { tag: "none", rows: 0, text: "0 ITEMS" },
            { tag: "one", rows: 1, text: "1 ITEM" },
            { tag: "twelve", rows: 12, text: "12 ITEMS" },
        ]
    }
    function test_countAndPanelFollowTheRows(data) {
        testHooks.setTvArtworks(data.rows)
        const count = present(data.text)
        sameColor(count.color, Theme.muted, "count")
        compare(count.font.family, "IBM Plex Mono")
        // The count ends flush with the toolbar's right edge.
        tryVerify(() => Math.round(at(count, count.width, 0).x) === 32 + 878, 5000, "count at the right edge")
        tryVerify(() => showing(page, "No artwork loaded") === (data.rows === 0), 5000, "the notice")
        compare(showing(page, "Connect to the TV, then select Refresh."), data.rows === 0)
        if (data.rows > 0) present("MY_F0001")
        else absent("MY_F0001")
    }

    // The empty notice tells only a user who is not connected to connect.
    function test_the_empty_notice_follows_the_connection_data() {
        return [
            { tag: "not connected", connected: false, loaded: false, title: "No artwork loaded",
              body: "Connect to the TV, then select Refresh." },
            { tag: "connected, the list not loaded yet", connected: true, loaded: false, title: "No artwork loaded",
              body: "The artwork list shows here once it is loaded from the TV." },
            { tag: "connected, the TV lists none", connected: true, loaded: true, title: "No artwork on the TV",
              body: "Select Sync missing to upload collection images the TV does not have yet." },
        ]
    }
    function test_the_empty_notice_follows_the_connection(data) {
        WindowFacade.tvConnected = data.connected
        WindowFacade.tvArtLoaded = data.loaded
        present(data.title)
        present(data.body)
        if (data.connected) verify(!showing(page, "Connect to the TV, then select Refresh."))
    }

    function test_selectionLineAndCard() {
        const line = present("Select an artwork below to show or delete it")
        sameColor(line.color, Theme.muted, "nothing selected")
        verify(!find("Show on TV"))
        WindowFacade.selectedArtworkId = " "
        present("Show on TV")  // a blank id is a selection
        WindowFacade.selectedArtworkId = "MY_F0004"
        // An id with empty details keeps the separator.
        sameColor(present("MY_F0004  |  ").color, Theme.ink, "selected")
        WindowFacade.selectedArtworkDetails = "3840 x 2160  |  MY-C0002  |  2026"
        present("MY_F0004  |  3840 x 2160  |  MY-C0002  |  2026")
        clickOn(present("Show on TV"))
        clickOn(present("Delete the selected artwork from the TV"))
        compare(raised.list(), ["displayArtwork", "deleteTvArtwork"])
        WindowFacade.selectedArtworkId = ""
        absent("Show on TV")
    }

    function test_buttonsFollowTheConnectionTheListAndBusy() {
        const refresh = present("Refresh")
        const sync = present("Sync missing")
        const mirror = present("Mirror folder")
        const more = present("Occasional maintenance jobs")
        WindowFacade.tvConnected = true
        verify(refresh.enabled)
        verify(!sync.enabled && !mirror.enabled && !more.enabled, "the list is not loaded yet")
        WindowFacade.tvArtLoaded = true
        verify(sync.enabled && mirror.enabled && more.enabled)
        testHooks.setWorkPage(Pages.TvArt)  // a job of this page
        WindowFacade.busy = true
        verify(!refresh.enabled && !sync.enabled && !mirror.enabled && !more.enabled)
        present("Working")  // the busy bar
        WindowFacade.busy = false
        absent("Working")
        clickOn(sync)
        clickOn(mirror)
        compare(raised.list(), ["syncCollections", "mirrorCollections"])
    }

    function test_toolbarGeometry() {
        const more = present("Occasional maintenance jobs")
        const mirror = present("Mirror folder")
        const count = present("0 ITEMS")
        compare(more.width, 32)
        compare(more.height, 32)
        // Four pixels between the cells, the divider's 16 px box before the holder.
        tryVerify(() => at(more, 0, 0).x - at(mirror, mirror.width, 0).x === 4 + 16 + 4, 5000, "packed at the left")
        compare(at(more, 0, 0).y, at(page, 0, 116 + 16 + 8).y)
        const before = at(count, 0, 0).x
        const holder = at(more, 0, 0).x
        page.width = 978
        tryVerify(() => at(count, 0, 0).x === before + 100, 5000, "the count moves with the width")
        compare(at(more, 0, 0).x, holder)
    }

    function test_widthGoesToTheWindow() {
        page.destroy()
        raised.clear()
        page = createTemporaryObject(pageComponent, host.contentItem)
        compare(raised.list(), ["artGridWidthChanged 878"])
        page.width = 900
        page.width = 900
        compare(raised.list(), ["artGridWidthChanged 878", "artGridWidthChanged 900"])
    }

    // The tiles leave the grid's 8 px on each side and the 12 px room of its bar.
    function test_tileWidth_data() {
        return [
            { tag: "1000 at 4", width: 1000, columns: 4, tile: 234 },
            { tag: "800 at 3", width: 800, columns: 3, tile: 748 / 3 },
            { tag: "400 at 2", width: 400, columns: 2, tile: 190 },
        ]
    }
    function test_tileWidth(data) {
        page.width = data.width
        WindowFacade.artGridColumns = data.columns
        testHooks.setTvArtworks(5)
        fuzzyCompare(page.tileWidth, data.tile, 0.001)
        fuzzyCompare(present("MY_F0001").width, data.tile, 0.001)
        const second = present("MY_F0002")
        tryVerify(() => at(second, 0, 0).x > at(page, 0, 0).x, 5000, "the grid is laid out")
        clickOn(second)
        compare(raised.list().slice(-1)[0], "selectTvArtwork 1")
    }

    // More artwork than the panel holds: the grid's bar shows with its handle from the
    // start, right of the last column; artwork that fits shows none.
    function test_the_grid_bar_shows_beside_the_last_column_data() {
        return [
            { tag: "fits", count: 3, bar: false },
            { tag: "40 at 3", count: 40, bar: true },
        ]
    }
    function test_the_grid_bar_shows_beside_the_last_column(data) {
        testHooks.setTvArtworks(data.count)
        const grid = findChild(page, "artworkGrid")
        verify(grid !== null)
        const bar = grid.ScrollBar.vertical
        const last = present("MY_F0003")
        if (!data.bar) {
            tryVerify(() => !bar.visible || bar.contentItem.opacity === 0, 1000, "no bar")
            return
        }
        tryVerify(() => bar.visible && bar.contentItem.opacity === 1, 5000, "the bar and its handle show")
        verify(bar.size < 1 && bar.contentItem.height > 0, "a handle")
        compare(grid.contentY, grid.originY - grid.topMargin, "before any scroll")
        const right = last.mapToItem(grid, last.width, 0).x
        verify(right <= bar.x + 0.5, "the last column ends at " + right + ", the bar starts at " + bar.x)
    }

    // The lines under the status line that show now.
    function detailLines() {
        return ["jobStatusCause", "jobStatusAdvice", "jobStatusWork"].filter(name => findChild(page, name).visible)
    }

    // What the artwork panel shows stays where it is, and as high, while a failure
    // stands, with its cause and how to go on, also while another page's work shows its
    // line under it (that line takes the advice's place), and while an artwork is
    // selected (its card's line is as high as the hint line it replaces).
    function test_nothing_below_moves_data() {
        const cause = "Connecting to 127.0.0.8: Connection refused"
        const advice = "The connection to the TV was closed: select Connect on the TV page to go on"
        const rows = [{ tag: "a selection", selection: true }]
        for (const [kind, withCause, withAdvice] of [["alone", "", ""], ["with its cause", cause, ""],
                                                     ["with its cause and advice", cause, advice]]) {
            for (const work of [false, true])
                rows.push({ tag: "a failure " + kind + (work ? ", then another page's work" : ""),
                            cause: withCause, advice: withAdvice, work: work })
        }
        return rows
    }
    function test_nothing_below_moves(data) {
        testHooks.setTvArtworks(12)
        const first = present("MY_F0001")
        const grid = findChild(page, "artworkGrid")
        tryVerify(() => grid.height > 0 && at(first, 0, 0).y > at(grid, 0, 0).y, 5000, "laid out")
        const places = () => [at(grid, 0, 0).y, grid.height, at(first, 0, 0).y]
        const before = places()
        const unmoved = what => {
            waitForRendering(host.contentItem)
            compare(places(), before, what)
        }
        if (data.selection) {
            WindowFacade.selectedArtworkId = "MY_F0002"
            WindowFacade.selectedArtworkDetails = "3840 x 2160  |  MY-C0002"
            present("Show on TV")
            unmoved("selected")
            WindowFacade.selectedArtworkId = ""
            absent("Show on TV")
            unmoved("nothing selected")
            return
        }
        testHooks.setWorkPage(Pages.TvArt)
        WindowFacade.statusText = "Display TV artwork failed"
        WindowFacade.lastError = data.cause.length > 0 ? data.cause : "None"
        WindowFacade.statusKind = StatusKind.Failed
        if (data.advice.length > 0) testHooks.setAdvice(Pages.TvArt, data.advice)
        const lines = [data.cause, data.advice].filter(text => text.length > 0)
        for (const text of ["Display TV artwork failed"].concat(lines)) present(text)
        unmoved("failed")
        if (data.work) {
            testHooks.setWorkPage(Pages.Collections)
            WindowFacade.busy = true
            WindowFacade.progress = 0.4
            WindowFacade.statusText = "Uploading 17 of 40"
            WindowFacade.statusKind = StatusKind.Working
            present("Uploading 17 of 40")
            present("Display TV artwork failed")
            if (data.cause.length > 0) present(data.cause)
            // The advice names commands the work greys: the work's line stands in its place.
            if (data.advice.length > 0) absent(data.advice)
            verify(detailLines().length <= 2, detailLines().join(", "))
            unmoved("another page's work")
            WindowFacade.busy = false
            absent("Uploading 17 of 40")
            for (const text of lines) present(text)
            unmoved("the work ended")
            testHooks.setWorkPage(Pages.TvArt)
        }
        WindowFacade.statusKind = StatusKind.Done
        for (const text of lines) absent(text)
        unmoved("answered")
    }

    function test_maintenanceMenu() {
        WindowFacade.tvConnected = true
        WindowFacade.tvArtLoaded = true
        const more = present("Occasional maintenance jobs")
        clickOn(more)
        let first = present("Delete duplicates")
        const second = present("Set every artwork to no matte")
        const corner = at(more, 0, 0)
        tryVerify(() => at(first, 0, 0).y - corner.y === 36 + 12, 5000, "first entry 12 px into the menu")
        compare(at(first, 0, 0).x - corner.x, 8)
        compare(at(second, 0, 0).y - corner.y, 36 + 46)
        compare(first.width, 244)
        compare(second.height, 34)
        // Opening again leaves exactly one menu.
        page.openMaintenance()
        page.openMaintenance()
        tryVerify(() => {
            let menus = 0
            function walk(item) {
                if (item.Accessible.name === "Delete duplicates") ++menus
                for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
            }
            walk(host.contentItem)
            return menus === 1
        }, 5000, "one menu")
        clickOn(present("Set every artwork to no matte"))
        compare(raised.list(), ["removeMattes"])
        absent("Delete duplicates")
        clickOn(more)
        first = present("Delete duplicates")
        tryVerify(() => at(first, 0, 0).y - corner.y === 48, 5000, "placed")
        testHooks.hover(host.contentItem, at(first, 20, 10).x, at(first, 20, 10).y)
        tryVerify(() => Qt.colorEqual(first.color, Theme.signalTint), 5000, "hovered entry tinted")
        keyClick(Qt.Key_Escape)
        absent("Delete duplicates")
        compare(raised.list(), ["removeMattes"])
        WindowFacade.busy = true
        clickOn(more)
        wait(0)
        verify(find("Delete duplicates") === null, "a disabled button opens nothing")
    }

    function test_hintAndStatusTone() {
        const refresh = present("Refresh")
        const corner = at(refresh, 0, 0)
        testHooks.hover(host.contentItem, corner.x + 10, corner.y + 10)
        tryCompare(HintState, "visible", true)
        compare(HintState.text, "Reload the artwork list from the TV")
        compare(HintState.x, corner.x)
        compare(HintState.y, corner.y + 32)
        // The banner keeps the tone of this page's job inside the compiled page.
        testHooks.setWorkPage(Pages.TvArt)
        WindowFacade.statusText = "Loaded 3 artwork item(s) from the TV"
        WindowFacade.statusKind = StatusKind.Done
        verify(showing(page, "Loaded 3 artwork item(s) from the TV"))
        const banners = []
        function collect(item) {
            if (item.hasOwnProperty("tone")) banners.push(item)
            for (let i = 0; i < item.children.length; ++i) collect(item.children[i])
        }
        collect(page)
        compare(banners.length, 1)
        compare(banners[0].tone, StatusKind.Done)
    }

    function test_darkColours() {
        testHooks.setDark(true)
        sameColor(present("0 ITEMS").color, Qt.rgba(170 / 255, 166 / 255, 156 / 255, 1), "count")
    }
}
