import QtQuick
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
