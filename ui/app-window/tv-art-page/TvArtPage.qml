import QtQuick
import QtQuick.Layouts
import Easelry

// Page 03, "TV Art": the television's artwork. A toolbar to reload the list, upload
// what the television lacks, mirror the collections and open the maintenance menu;
// a line about the selected artwork with its card; the status; a busy bar while a
// job runs; and a panel with either the empty notice or the artwork grid. The page
// keeps nothing of its own: it reads the window's properties and raises its callbacks.
ColumnLayout {
    id: root

    // Tiles per grid row follow this width (the shell picks 2, 3 or 4 columns).
    readonly property real contentWidth: width
    // The width of one tile: the grid's 8 px padding on both sides, the room of its bar
    // and 12 px between tiles, never narrower than 190 px.
    readonly property real tileWidth: {
        const columns = WindowFacade.artGridColumns
        const barRoom = gridLoader.item ? (gridLoader.item as ArtworkGrid).barRoom : 0
        const fitted = ((contentWidth - 16 - barRoom) - Theme.space3 * (columns - 1)) / columns
        return isNaN(fitted) ? 190 : Math.max(190, fitted)
    }
    readonly property int artworkCount: WindowFacade.tvArtworks.count
    // Sync missing, Mirror folder and maintenance need a loaded list and an idle worker.
    readonly property bool artReady: WindowFacade.tvConnected && WindowFacade.tvArtLoaded && !WindowFacade.busy

    // The maintenance menu now open, if any: a page never has two.
    property MaintenanceMenu maintenanceMenu: null

    spacing: Theme.space4

    // Told once when the page is shown, then on each change.
    property bool widthReported: false
    onContentWidthChanged: if (widthReported) WindowFacade.artGridWidthChanged(contentWidth)
    Component.onCompleted: {
        WindowFacade.artGridWidthChanged(contentWidth)
        widthReported = true
    }

    function openMaintenance() {
        if (maintenanceMenu) maintenanceMenu.close()
        maintenanceMenu = maintenanceMenuComponent.createObject(maintenanceHolder)
        maintenanceMenu.open()
    }

    Component {
        id: maintenanceMenuComponent
        MaintenanceMenu {}
    }

    PageHeader {
        number: "03"
        title: "TV Art"
        description: "Browse, display, synchronize, and manage artwork stored on the TV."
    }

    Item {
        id: toolbar
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        Layout.minimumHeight: 48
        Layout.maximumHeight: 48

        RowLayout {
            y: Theme.space2
            width: toolbar.width
            height: Theme.controlHeight
            spacing: Theme.space1

            ActionButton {
                text: "Refresh"
                icon: "refresh"
                hint: "Reload the artwork list from the TV"
                enabled: !WindowFacade.busy
                onClicked: WindowFacade.refreshTvArt()
            }
            ActionButton {
                text: "Sync missing"
                icon: "sync-missing"
                hint: "Upload collection images the TV does not have yet"
                enabled: root.artReady
                onClicked: WindowFacade.syncCollections()
            }
            ActionButton {
                text: "Mirror folder"
                icon: "mirror"
                hint: "Make the TV match the collections exactly, removing anything extra"
                enabled: root.artReady
                onClicked: WindowFacade.mirrorCollections()
            }
            VerticalDivider {
                Layout.preferredHeight: Theme.controlHeight
            }
            Item {
                id: maintenanceHolder
                Layout.preferredWidth: Theme.controlHeight
                Layout.preferredHeight: Theme.controlHeight

                ActionButton {
                    icon: "more"
                    hint: "Occasional maintenance jobs"
                    enabled: root.artReady
                    onClicked: root.openMaintenance()
                }
            }
            Spacer {}
            PlainText {
                text: root.artworkCount + (root.artworkCount === 1 ? " ITEM" : " ITEMS")
                color: Theme.muted
                font.family: Theme.fontMono
                font.pixelSize: Theme.typeMeta
                font.letterSpacing: 0.8
                verticalAlignment: Text.AlignVCenter
                Layout.preferredHeight: Theme.controlHeight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Rectangle {
            y: 47
            width: toolbar.width
            height: 1
            color: Theme.divider
        }
    }

    // As high as the artwork's card, with or without it: a selection moves nothing.
    RowLayout {
        objectName: "selectionLine"
        spacing: Theme.space3
        Layout.fillWidth: true
        Layout.preferredHeight: Theme.controlHeight

        PlainText {
            readonly property bool selected: WindowFacade.selectedArtworkId !== ""
            text: selected ? WindowFacade.selectedArtworkId + "  |  " + WindowFacade.selectedArtworkDetails
                           : "Select an artwork below to show or delete it"
            color: selected ? Theme.ink : Theme.muted
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            active: WindowFacade.selectedArtworkId !== ""
            visible: active
            sourceComponent: ArtworkDetailCard {}
        }
    }

    JobStatus {
        page: Pages.TvArt
        keepsFailureRoom: true
        followsWork: true
    }

    Rectangle {
        id: panel
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        Layout.fillWidth: true
        Layout.fillHeight: true

        Loader {
            anchors.fill: parent
            active: root.artworkCount === 0
            // Only a user who is not connected is told to connect.
            sourceComponent: EmptyState {
                title: WindowFacade.tvConnected && WindowFacade.tvArtLoaded ? "No artwork on the TV"
                                                                           : "No artwork loaded"
                body: !WindowFacade.tvConnected ? "Connect to the TV, then select Refresh."
                    : !WindowFacade.tvArtLoaded ? "The artwork list shows here once it is loaded from the TV."
                    : "Select Sync missing to upload collection images the TV does not have yet."
            }
        }
        Loader {
            id: gridLoader
            anchors.fill: parent
            anchors.margins: 1
            active: root.artworkCount > 0
            sourceComponent: ArtworkGrid {
                // qmllint disable unqualified
                // (an inline component reaching the page's id; Qt 6.4's linter cannot see it)
                tileWidth: root.tileWidth
                // qmllint enable unqualified
            }
        }
    }
}
