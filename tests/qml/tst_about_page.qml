import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "AboutPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["openDownloadPage"]
    }

    Component {
        id: hostComponent
        Window {
            width: 1000
            height: 696
            visible: true
        }
    }
    Component {
        id: pageComponent
        AboutPage {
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
        WindowFacade.appVersion = "0.15.1"
        WindowFacade.availableVersion = ""
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(host.contentItem)
    }

    function item(name) {
        const found = findChild(page, name)
        verify(found !== null, name)
        return found
    }

    function test_the_version_line_follows_the_window() {
        compare(item("versionLine").text, "Version 0.15.1")
        WindowFacade.appVersion = ""
        compare(item("versionLine").text, "Version ")
    }

    function test_the_notice_shows_while_a_newer_version_is_known() {
        const notice = item("updateNotice")
        compare(notice.visible, false)
        const card = item("productCard")
        compare(card.height, 250)
        WindowFacade.availableVersion = "0.16.0"
        verify(notice.item !== null)
        compare(findChild(notice.item, "updateMessage").text, "Version 0.16.0 is available.")
        compare(notice.item.height, 32)
        WindowFacade.availableVersion = " "
        compare(findChild(notice.item, "updateMessage").text, "Version   is available.")
        mouseClick(notice.item.children[1])
        compare(raised.list(), ["openDownloadPage"])
        WindowFacade.availableVersion = ""
        compare(notice.item, null)
    }

    // A long version from the server is cut; Download stays in the text column, clear
    // of the badge beside it, and the message keeps the width it needs when it fits.
    function test_a_long_version_is_cut_and_download_stays_in_its_row() {
        const info = item("productInfo")
        for (const version of ["0.16.0", "0.16.0-" + "x".repeat(60)]) {
            WindowFacade.availableVersion = version
            const notice = item("updateNotice").item
            const message = findChild(notice, "updateMessage")
            const download = notice.children[1]
            waitForRendering(page)
            const right = download.mapToItem(info, download.width, 0).x
            verify(right <= info.width, version.length + " chars: Download ends at " + right + " of " + info.width)
            verify(download.mapToItem(info, 0, 0).x >= message.width, "Download after the message")
            compare(message.truncated, version.length > 20)
        }
    }

    function test_the_product_card_grows_with_its_text() {
        WindowFacade.availableVersion = "0.16.0"
        for (const width of [936, 636, 400]) {
            page.width = width
            const card = item("productCard")
            const info = item("productInfo")
            verify(card.height >= 250)
            verify(info.y + info.height <= card.height - 24, "text inside the card at " + width)
            verify(info.width >= 380)
        }
    }

    // Window widths where the vertical bar's room makes the texts wrap a line more: a
    // page that the whole view holds shows no bar and scrolls by nothing, whether its
    // size is reached from a lower view or from a taller one.
    function test_a_page_the_view_holds_shows_no_bar_however_reached_data() {
        return [
            { tag: "1016 px, from lower", window: 1016, from: -200 },
            { tag: "1016 px, from taller", window: 1016, from: 300 },
            { tag: "1352 px, from lower", window: 1352, from: -200 },
            { tag: "1352 px, from taller", window: 1352, from: 300 },
        ]
    }
    function test_a_page_the_view_holds_shows_no_bar_however_reached(data) {
        host.width = 1400
        host.height = 1600
        const bar = page.ScrollBar.vertical
        const flick = page.contentItem
        const settled = () => { for (let i = 0; i < 4; ++i) wait(20) }
        const width = data.window - 238 - 64
        page.width = width
        page.height = 1500
        tryCompare(bar, "policy", ScrollBar.AlwaysOff)
        settled()
        const fits = page.contentHeight
        // The row's width is one where the bar's room costs a line.
        page.width = width - bar.width
        tryVerify(() => page.contentHeight > fits, 5000, "a line more beside the bar at " + data.window)
        page.width = width
        tryCompare(page, "contentHeight", fits)

        page.height = fits + data.from
        tryCompare(bar, "policy", data.from < 0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
        settled()
        page.height = fits
        tryCompare(bar, "policy", ScrollBar.AlwaysOff)
        settled()
        compare(bar.policy, ScrollBar.AlwaysOff)
        compare(page.availableWidth, width)
        compare(page.contentHeight, fits)
        verify(flick.contentHeight <= flick.height, "nothing to scroll: " + flick.contentHeight + " in " + flick.height)
        compare(flick.contentY, 0)
    }

    function test_compatibility_rows_in_order_with_their_levels() {
        const rows = item("compatibility").children
        const titles = []
        const levels = []
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].level === undefined) continue
            titles.push(rows[i].title)
            levels.push(rows[i].level)
        }
        compare(titles, ["Samsung The Frame", "Other Samsung TVs that carry Art Mode",
                         "Older Art API firmware, version 0.97",
                         "Samsung TVs without Art Mode, and every non-Samsung TV", "Network conditions"])
        compare(levels, ["full", "full", "partial", "none", "neutral"])
    }

    // What is drawn beside the logo: white in the light theme, the card's own surface
    // in the dark one (no white box).
    function test_the_logo_stands_on_white_only_in_the_light_theme_data() {
        return [
            { tag: "light", dark: false, white: true },
            { tag: "dark", dark: true, white: false },
        ]
    }

    function test_the_logo_stands_on_white_only_in_the_light_theme(data) {
        testHooks.setDark(data.dark)
        const panel = item("badgePanel")
        const card = item("productCard")
        verify(Qt.colorEqual(card.color, Theme.surface))
        waitForRendering(page)
        const image = grabImage(card)
        const corner = panel.mapToItem(card, 4, 4)
        const drawn = image.pixel(corner.x, corner.y)
        verify(Qt.colorEqual(drawn, data.white ? "#ffffff" : Theme.surface), "drawn " + drawn)
    }
}
