import QtQuick
import QtQuick.Window
import QtQuick.Controls
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "CollectionsPage"
    when: windowShown

    // The page's signals, in the order it raised them.
    SignalLog {
        id: raised
        target: WindowFacade
        names: ["addImages", "createCollection", "deleteCollection", "importFolder", "moveImages", "refreshImageList", "removeImages", "renameCollection", "rescanLibrary", "selectCollection", "setAllImagesSelected", "setCollectionRotation", "setImageSelected", "uploadSelected"]
        // What the shell's handler reads when the signal comes.
        note: name => name === "refreshImageList" ? WindowFacade.searchText + " / " + WindowFacade.imageFilter
                    : name === "moveImages" ? WindowFacade.targetCollection : []
    }

    // The page at the size the window gives it (1180 x 760 less the rail and margins).
    Component {
        id: hostComponent
        Window {
            width: 878
            height: 696
            visible: true
        }
    }
    Component {
        id: pageComponent
        CollectionsPage {
            width: 878
            height: 696
        }
    }
    property var host: null
    property var page: null

    readonly property var twoCollections: [
        { folder: "beach", name: "Beach", imageCount: 2, inRotation: true },
        { folder: "city", name: "City", imageCount: 1, inRotation: false }
    ]
    readonly property var threeImages: [
        { collection: "beach", fileName: "dune.jpg" },
        { collection: "beach", fileName: "gull.png", history: "Displayed 2 time(s), last 2024-05-01", onTv: true },
        { collection: "city", fileName: "tower.jpg", dimensions: "1920 x 1080" }
    ]

    function init() {
        testHooks.resetHint()
        testHooks.setDark(false)
        testHooks.setCollections([])
        testHooks.setImages([])
        WindowFacade.selectedCollection = -1
        WindowFacade.busy = false
        WindowFacade.tvConnected = false
        WindowFacade.searchText = ""
        WindowFacade.imageFilter = "All artwork"
        WindowFacade.imageSummary = "Showing 3 of 3 image(s) across every collection, 0 selected"
        WindowFacade.scanStatus = ""
        WindowFacade.scanProgress = 0
        WindowFacade.statusKind = StatusKind.Idle
        WindowFacade.statusText = "Ready"
        WindowFacade.lastError = "None"
        host = createTemporaryObject(hostComponent, testCase)
        page = createTemporaryObject(pageComponent, host.contentItem)
        waitForRendering(host.contentItem)
        raised.clear()
    }
    function cleanup() {
        testHooks.setCollections([])
        testHooks.setImages([])
    }

    function find(item, name) {
        if (!item || !item.visible) return null
        if (item.Accessible && item.Accessible.name === name) return item
        for (let i = item.children.length - 1; i >= 0; --i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function control(name) {
        let found = find(page, name)
        if (!found) found = find(host.contentItem, name)
        verify(found !== null, "no control named " + name)
        return found
    }
    function clickOn(name) {
        waitForRendering(host.contentItem)
        const item = control(name)
        mouseClick(item, item.width / 2, item.height / 2)
    }
    // An item of an open popup (they live in the window's overlay).
    function inPopup(name) {
        return find(page.Overlay.overlay, name)
    }
    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
    }

    function test_theNoticesStandInForTheListByTheLibrarysState() {
        verify(find(page, "Create your first collection") !== null)
        verify(find(page, "Nothing to show here") === null)
        verify(find(page, "Select all") === null)

        testHooks.setCollections(twoCollections)
        tryVerify(() => find(page, "Nothing to show here") !== null)
        verify(find(page, "Create your first collection") === null)

        testHooks.setImages(threeImages)
        tryVerify(() => find(page, "Select all") !== null)
        verify(find(page, "Nothing to show here") === null)
        verify(find(page, "dune.jpg") !== null)
        verify(find(page, "Showing 3 of 3 image(s) across every collection, 0 selected") !== null)
    }

    function test_aScanAndAFailureShowInTheStatusBanner() {
        const area = findChild(page, "collectionsStatus")
        verify(area.visible)
        verify(find(area, "Ready") !== null, "nothing to say")
        // A first scan: progress, and no offer to create a first collection.
        WindowFacade.scanStatus = "Indexing collections"
        tryVerify(() => find(page, "Indexing collections") !== null)
        verify(find(page, "Create your first collection") === null)
        verify(find(page, "Working") !== null, "the sweep while the number of images is unknown")
        WindowFacade.scanStatus = "Indexing collections: 3 of 10 image(s)"
        WindowFacade.scanProgress = 0.3
        tryVerify(() => find(page, "Indexing progress") !== null)
        verify(find(page, "Indexing collections: 3 of 10 image(s)") !== null)
        WindowFacade.scanStatus = ""
        tryVerify(() => find(page, "Create your first collection") !== null)
        verify(find(area, "Ready") !== null)

        // A job of this page that failed: its status and its error, in the error colour.
        testHooks.setCollections(twoCollections)
        testHooks.setWorkPage(Pages.Collections)
        WindowFacade.statusText = "Batch upload failed"
        WindowFacade.lastError = "x.jpg: TV closed the Art connection"
        WindowFacade.statusKind = StatusKind.Failed
        tryVerify(() => find(page, "Batch upload failed") !== null)
        sameColor(control("x.jpg: TV closed the Art connection").color, Theme.error, "the error")
        // An outcome that is not notable is not shown: the place says it is ready.
        WindowFacade.statusKind = StatusKind.Done
        tryVerify(() => find(area, "Ready") !== null)
        verify(find(page, "Batch upload failed") === null)
    }

    // The image list stays where it is while a scan runs, a job of the page runs and
    // fails (alone, with its cause, with how to go on), and another page's work shows
    // its line under that failure.
    function test_nothing_below_the_status_moves() {
        testHooks.setCollections(twoCollections)
        testHooks.setImages(threeImages)
        const tile = () => find(page, "dune.jpg")
        tryVerify(() => tile() !== null && find(page, "Select all") !== null)
        const places = () => [tile().mapToItem(page, 0, 0).y, control("Select all").mapToItem(page, 0, 0).y]
        waitForRendering(host.contentItem)
        const before = places()
        const unmoved = what => {
            waitForRendering(host.contentItem)
            compare(places(), before, what)
        }
        const detailLines = () => ["jobStatusCause", "jobStatusAdvice", "jobStatusWork"]
            .filter(name => findChild(page, name).visible)

        WindowFacade.scanStatus = "Indexing collections: 3 of 10 image(s)"
        WindowFacade.scanProgress = 0.3
        tryVerify(() => find(page, "Indexing collections: 3 of 10 image(s)") !== null)
        unmoved("a scan")
        WindowFacade.scanStatus = ""

        testHooks.setWorkPage(Pages.Collections)
        WindowFacade.busy = true
        WindowFacade.progress = 0
        WindowFacade.statusText = "Uploading 1 of 3"
        WindowFacade.statusKind = StatusKind.Working
        tryVerify(() => find(page, "Uploading 1 of 3") !== null)
        unmoved("a job of the page")
        WindowFacade.busy = false
        WindowFacade.statusText = "Batch upload failed"
        WindowFacade.statusKind = StatusKind.Failed
        tryVerify(() => find(page, "Batch upload failed") !== null)
        compare(detailLines(), [])
        unmoved("a failure alone")
        WindowFacade.lastError = "a.jpg: TV closed the Art connection"
        tryVerify(() => find(page, "a.jpg: TV closed the Art connection") !== null)
        unmoved("a failure with its cause")
        const advice = "The connection to the TV was closed: select Connect on the TV page to go on"
        testHooks.setAdvice(Pages.Collections, advice)
        tryVerify(() => find(page, advice) !== null)
        compare(detailLines(), ["jobStatusCause", "jobStatusAdvice"])
        unmoved("a failure with its cause and how to go on")

        testHooks.setWorkPage(Pages.TvArt)
        WindowFacade.busy = true
        WindowFacade.statusText = "Refreshing TV artwork"
        WindowFacade.statusKind = StatusKind.Working
        tryVerify(() => find(page, "Refreshing TV artwork") !== null)
        compare(detailLines(), ["jobStatusCause", "jobStatusWork"])
        unmoved("another page's work under the failure")
        WindowFacade.busy = false
        tryVerify(() => find(page, advice) !== null)
        unmoved("the work ended")

        testHooks.setWorkPage(Pages.Collections)
        WindowFacade.statusKind = StatusKind.Done
        tryVerify(() => find(page, "Ready") !== null)
        unmoved("answered")
        WindowFacade.statusText = ""
        WindowFacade.statusKind = StatusKind.Idle
    }

    function test_theCommandsFollowThePickedCollectionBusyAndTheConnection() {
        testHooks.setCollections(twoCollections)
        verify(control("Create a collection").enabled)
        verify(!control("Rename the selected collection").enabled)
        verify(!control("Add images").enabled)
        verify(control("Rescan").enabled)
        WindowFacade.selectedCollection = 0
        verify(control("Rename the selected collection").enabled)
        verify(control("Delete the selected collection and its images").enabled)
        verify(control("Add images").enabled)
        WindowFacade.busy = true
        verify(!control("Create a collection").enabled)
        verify(!control("Import folder").enabled)
        verify(!control("Rescan").enabled)
        WindowFacade.busy = false

        clickOn("Add images")
        clickOn("Import folder")
        clickOn("Rescan")
        clickOn("Create a collection")
        compare(raised.list(), ["addImages", "importFolder", "rescanLibrary", "createCollection"])
    }

    function test_aSelectionSwapsTheToolbarForTheSelectionBar() {
        testHooks.setCollections([twoCollections[0]])
        testHooks.setImages(threeImages)
        verify(find(page, "Add images") !== null)
        clickOn("Select dune.jpg")
        compare(raised.list(), ["setImageSelected 0"])
        tryVerify(() => find(page, "1 SELECTED") !== null)
        verify(find(page, "Add images") === null)
        // One collection: nowhere to move; no TV: no upload.
        verify(!control("Move to").enabled)
        verify(!control("Upload").enabled)
        verify(!control("Show on TV").enabled)
        verify(control("Clear the selection").enabled)
        testHooks.setCollections(twoCollections)
        WindowFacade.tvConnected = true
        verify(control("Move to").enabled)
        raised.clear()
        clickOn("Upload")
        clickOn("Show on TV")
        clickOn("Remove the selected images from the library")
        clickOn("Clear the selection")
        compare(raised.list(), ["uploadSelected false", "uploadSelected true", "removeImages",
                                  "setAllImagesSelected false"])
        tryVerify(() => find(page, "Add images") !== null)
    }

    // The hints say what the worker does: a batch shown on the TV ends on its last image.
    function test_theUploadButtonsHintsTellWhatIsShown_data() {
        return [
            { tag: "Upload", hint: "Upload the selected images to the TV without changing what is shown" },
            { tag: "Show on TV", hint: "Upload the selected images and show the last one on the TV" },
        ]
    }
    function test_theUploadButtonsHintsTellWhatIsShown(data) {
        testHooks.setCollections([twoCollections[0]])
        testHooks.setImages(threeImages)
        clickOn("Select dune.jpg")
        tryVerify(() => find(page, data.tag) !== null)
        compare(control(data.tag).hint, data.hint)
    }

    function test_selectAllIsCheckedOnlyWhileEveryListedImageIsSelected() {
        testHooks.setCollections(twoCollections)
        testHooks.setImages(threeImages)
        const box = control("Select all")
        verify(!box.checked)
        // Three selected elsewhere, three other images listed: still not every listed one.
        WindowFacade.selectedImageCount = 3
        verify(!box.checked)
        WindowFacade.selectedImageCount = 0
        mouseClick(box)
        compare(raised.list(), ["setAllImagesSelected true"])
        tryVerify(() => box.checked)
        clickOn("Select gull.png")
        tryVerify(() => !box.checked)
        clickOn("Select all")
        tryVerify(() => box.checked)
    }

    function test_theMoveToListFitsBelowItsButtonAndScrolls() {
        testHooks.setCollections(twoCollections)
        testHooks.setImages([{ collection: "beach", fileName: "dune.jpg", selected: true }])
        tryVerify(() => find(page, "Move to") !== null)
        clickOn("Move to")
        let list = null
        tryVerify(() => (list = inPopup("MOVE TO")) !== null)
        const panel = list.parent.parent
        compare(panel.width, 240)
        compare(panel.height, 114)
        waitForRendering(host.contentItem)
        const city = inPopup("City")
        mouseClick(city)
        compare(raised.list(), ["moveImages 1"])
        compare(WindowFacade.targetCollection, 1)
        tryVerify(() => inPopup("MOVE TO") === null)

        let many = []
        for (let i = 0; i < 30; ++i)
            many.push({ folder: "c" + i, name: "Collection " + i, imageCount: 0, inRotation: false })
        testHooks.setCollections(many)
        clickOn("Move to")
        tryVerify(() => (list = inPopup("MOVE TO")) !== null)
        const tall = list.parent.parent
        const top = tall.mapToItem(null, 0, 0).y
        verify(top + tall.height <= host.height, "the list ends inside the window")
        verify(tall.height < 30 * 34 + 46)
        let rows = null
        for (let i = 0; i < tall.contentItem.children.length; ++i)
            if (tall.contentItem.children[i].contentHeight !== undefined) rows = tall.contentItem.children[i]
        verify(rows !== null)
        verify(rows.contentHeight > rows.height, "the rows scroll")
        keyClick(Qt.Key_Escape)
    }

    // Lists that their own wheel handler scrolls show their bar for as long as the rows
    // do not fit, before and after a wheel turn, and no row reaches under the bar.
    function test_aListThatDoesNotFitShowsItsBarBesideTheRows_data() {
        return [
            { tag: "collections, 20", list: "collectionRows", collections: 20, images: 0, bar: true },
            { tag: "collections, 2", list: "collectionRows", collections: 2, images: 0, bar: false },
            { tag: "images, 40", list: "imageList", collections: 1, images: 40, bar: true },
            { tag: "images, 2", list: "imageList", collections: 1, images: 2, bar: false },
            { tag: "move to, 30", list: "moveTargets", collections: 30, images: 1, bar: true },
        ]
    }

    function test_aListThatDoesNotFitShowsItsBarBesideTheRows(data) {
        const collections = []
        for (let i = 0; i < data.collections; ++i)
            collections.push({ folder: "c" + i, name: "Collection " + i, imageCount: 1, inRotation: i % 2 === 0 })
        testHooks.setCollections(collections)
        const images = []
        for (let i = 0; i < data.images; ++i)
            images.push({ collection: "c0", fileName: "image" + i + ".jpg", selected: data.list === "moveTargets" })
        testHooks.setImages(images)
        let list = null
        if (data.list === "moveTargets") {
            tryVerify(() => find(page, "Move to") !== null)
            clickOn("Move to")
            tryVerify(() => (list = findChild(page.Overlay.overlay, "moveTargets")) !== null)
        } else {
            list = findChild(page, data.list)
        }
        verify(list !== null, data.list)
        waitForRendering(host.contentItem)
        const bar = list.ScrollBar.vertical
        compare(bar.visible, data.bar, "the bar shows while the rows do not fit")
        if (data.bar) {
            tryCompare(bar.contentItem, "opacity", 1, 10000, "the bar is drawn without the pointer on it")
            mouseWheel(list, list.width / 2, list.height / 2, 0, -240)
            verify(list.contentY > 0, "the wheel scrolled")
            compare(bar.contentItem.opacity, 1, "still drawn after the wheel")
        }
        const barLeft = bar.visible ? bar.mapToItem(list, 0, 0).x : list.width
        if (data.bar) {
            const at = bar.mapToItem(list, 0, 0)
            verify(Math.abs(at.y) < 0.5 && Math.abs(bar.height - list.height) < 0.5,
                   "the bar stands along the list, from y " + at.y + " for " + bar.height + " of " + list.height)
            verify(at.x >= list.width - bar.width - 0.5, "the bar is at the list's right edge, x " + at.x)
        }
        let rows = 0
        for (let i = 0; i < list.contentItem.children.length; ++i) {
            const row = list.contentItem.children[i]
            if (!row.visible || row.height === 0) continue
            ++rows
            verify(row.x + row.width <= barLeft + 0.5, "row " + i + " ends at " + (row.x + row.width) + ", the bar starts at " + barLeft)
        }
        verify(rows > 0)
        if (data.list === "moveTargets") keyClick(Qt.Key_Escape)
    }

    function test_aTileShowsItsThreeLinesAndOnTvInGreen() {
        testHooks.setCollections(twoCollections)
        testHooks.setImages(threeImages.concat(
            [{ collection: "city", fileName: "cut.jpg", dimensions: "Cannot be read", unreadable: true }]))
        tryVerify(() => find(page, "beach  |  3840 x 2160") !== null)
        tryVerify(() => find(page, "city  |  1920 x 1080") !== null)
        const onTv = control("Displayed 2 time(s), last 2024-05-01  |  On TV")
        sameColor(onTv.color, Theme.success, "on the TV")
        sameColor(control("Never displayed").color, Theme.muted, "not on the TV")
        sameColor(control("city  |  1920 x 1080").color, Theme.muted, "readable")
        // A file that does not decode is listed, marked in the error colour, and can be selected for removal.
        sameColor(control("city  |  Cannot be read").color, Theme.error, "unreadable")
        verify(find(page, "Select cut.jpg") !== null)
        const tile = control("dune.jpg").parent.parent.parent
        compare(tile.height, 88)
        sameColor(tile.color, Theme.surface, "not selected")
        clickOn("Select dune.jpg")
        tryVerify(() => Qt.colorEqual(tile.color, Theme.signalTint))
    }

    function test_searchAndFilterKeepTheirValuesInTheWindowAndRefreshAtOnce() {
        testHooks.setCollections(twoCollections)
        const field = control("Search filenames")
        mouseClick(field)
        keyClick(Qt.Key_D)
        keyClick(Qt.Key_U)
        compare(WindowFacade.searchText, "du")
        compare(raised.list(), ["refreshImageList d / All artwork", "refreshImageList du / All artwork"])
        keyClick(Qt.Key_Return)
        compare(raised.list().length, 2)
        verify(field.width <= 280 && field.width >= 130)
        const filter = control("Filter")
        verify(filter.width >= 150 && filter.width <= 170)
        filter.activated(2)
        compare(WindowFacade.imageFilter, "On TV")
        compare(raised.list()[2], "refreshImageList du / On TV")
        // Set by the window, shown without a refresh.
        WindowFacade.searchText = "beach"
        compare(field.text, "beach")
        compare(raised.list().length, 3)
    }

    function test_aRowPicksItsCollectionAndItsSwitchFollowsTheStoredFlag() {
        testHooks.setCollections(twoCollections)
        clickOn("City")
        compare(raised.list(), ["selectCollection 1"])
        WindowFacade.selectedCollection = 1
        const row = control("City").parent.parent
        compare(row.height, 44)
        tryVerify(() => Qt.colorEqual(row.color, Theme.signalTint))
        clickOn("All collections")
        compare(raised.list()[1], "selectCollection -1")

        const toggle = control("Include City in the rotation")
        verify(!toggle.checked)
        mouseClick(toggle)
        compare(raised.list()[2], "setCollectionRotation 1 true")
        verify(toggle.checked)
        // The job did not go through: the rebuilt rows show the stored flag again.
        testHooks.setCollections(twoCollections)
        tryVerify(() => !toggle.checked)
    }

    function test_thePanelsKeepTheirWidths() {
        testHooks.setCollections(twoCollections)
        const list = control("All collections").parent.parent.parent.parent
        compare(list.width, 220)
        host.width = 1400
        page.width = 1400
        waitForRendering(host.contentItem)
        compare(list.width, 220)
        verify(control("Search filenames").width <= 280)
    }
}
