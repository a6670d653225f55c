import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 02, "Collections": the collections on the left (the whole library first, then
// one row per collection, with create, rename and delete above them), and on the
// right the import commands or the selection's actions, the search and filter, and
// the images of the picked collection. Everything it shows comes from the window; the
// search text and the filter live there too, so they come back with the page.
// The scan's progress and the jobs started here (their progress, outcome or failure)
// show at the top of the image area, so the boxes around it never move.
ColumnLayout {
    id: root

    readonly property bool scanning: WindowFacade.scanStatus.length > 0

    spacing: Theme.space4

    PageHeader {
        number: "02"
        title: "Collections"
        description: "Each collection is a folder inside the portable data folder. Images are copied in, so the files you import are never moved or changed."
    }

    RowLayout {
        id: pageBody
        spacing: Theme.space5
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            id: collectionsPanel
            spacing: Theme.space2
            Layout.preferredWidth: 220
            Layout.minimumWidth: 220
            Layout.maximumWidth: 220
            Layout.fillHeight: true

            RowLayout {
                id: collectionsHeader
                spacing: Theme.space1
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                Layout.minimumHeight: 48
                Layout.maximumHeight: 48

                PlainText {
                    text: "COLLECTIONS"
                    color: Theme.muted
                    font.family: Theme.fontMono
                    font.pixelSize: Theme.typeMeta
                    font.letterSpacing: 1
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredHeight: Theme.controlHeight
                }
                ActionButton {
                    icon: "plus"
                    hint: "Create a collection"
                    enabled: !WindowFacade.busy
                    onClicked: WindowFacade.createCollection()
                }
                ActionButton {
                    icon: "pencil"
                    hint: "Rename the selected collection"
                    enabled: WindowFacade.selectedCollection >= 0 && !WindowFacade.busy
                    onClicked: WindowFacade.renameCollection()
                }
                ActionButton {
                    icon: "trash"
                    hint: "Delete the selected collection and its images"
                    danger: true
                    enabled: WindowFacade.selectedCollection >= 0 && !WindowFacade.busy
                    onClicked: WindowFacade.deleteCollection()
                }
            }

            Rectangle {
                id: collectionList
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    Rectangle {
                        id: collectionListHeads
                        color: Theme.hover
                        Layout.fillWidth: true
                        Layout.preferredHeight: 40
                        Layout.minimumHeight: 40
                        Layout.maximumHeight: 40

                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: Theme.space3
                            anchors.rightMargin: Theme.space3
                            spacing: Theme.space2

                            Repeater {
                                model: ["NAME", "IN ROTATION"]
                                PlainText {
                                    required property string modelData
                                    required property int index
                                    text: modelData
                                    color: Theme.muted
                                    font.family: Theme.fontMono
                                    font.pixelSize: 11
                                    font.letterSpacing: 1.2
                                    verticalAlignment: Text.AlignVCenter
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                    Layout.fillWidth: index === 0
                                    Layout.fillHeight: true
                                }
                            }
                        }
                        Rectangle {
                            y: 39
                            width: parent.width
                            height: 1
                            color: Theme.divider
                        }
                    }

                    // The whole library: selected while no collection is picked.
                    CollectionRow {
                        index: -1
                        name: "All collections"
                        imageCount: WindowFacade.totalImageCount
                        inRotation: false
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        Layout.minimumHeight: 44
                        Layout.maximumHeight: 44
                    }

                    // The bar stands beside the rows, in the margin the list leaves it;
                    // its parent is this plain item, as a layout would place it as a row.
                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                        Layout.minimumWidth: 50

                        ListView {
                            id: collectionRowsView
                            objectName: "collectionRows"
                            anchors.fill: parent
                            anchors.rightMargin: collectionRowsBar.reserved
                            model: WindowFacade.collections
                            clip: true
                            // The wheel and the bar scroll it; a drag does not.
                            interactive: false
                            boundsBehavior: Flickable.StopAtBounds
                            Accessible.role: Accessible.List

                            ScrollBar.vertical: ListScrollBar {
                                id: collectionRowsBar
                                parent: collectionRowsView.parent
                                x: collectionRowsView.width
                                y: 0
                                height: collectionRowsView.height
                            }
                            WheelHandler {
                                onWheel: (event) => collectionRowsView.contentY = Math.max(0, Math.min(
                                    collectionRowsView.contentHeight - collectionRowsView.height,
                                    collectionRowsView.contentY - event.angleDelta.y / 2))
                            }

                            delegate: CollectionRow {
                                width: ListView.view.width
                            }
                        }
                    }
                }
            }
        }

        ColumnLayout {
            id: imagePanel
            spacing: Theme.space2
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0

            Item {
                id: imageToolbarBand
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                Layout.minimumHeight: 48
                Layout.maximumHeight: 48

                Loader {
                    y: Theme.space2
                    width: parent.width
                    height: Theme.controlHeight
                    active: WindowFacade.selectedImageCount === 0
                    sourceComponent: ImportToolbar {}
                }
                Loader {
                    y: Theme.space2
                    width: parent.width
                    height: Theme.controlHeight
                    active: WindowFacade.selectedImageCount > 0
                    sourceComponent: SelectionBar {}
                }
                Rectangle {
                    y: 47
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
            }

            RowLayout {
                id: searchFilterRow
                spacing: Theme.space2
                Layout.fillWidth: true

                TextField {
                    id: searchField
                    placeholderText: "Search filenames"
                    text: WindowFacade.searchText
                    onTextEdited: {
                        WindowFacade.searchText = text
                        WindowFacade.refreshImageList()
                    }
                    Accessible.name: "Search filenames"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 130
                    Layout.maximumWidth: 280
                    Layout.minimumHeight: Theme.controlHeight
                }
                ComboBox {
                    id: imageFilterBox
                    readonly property var entries: ["All artwork", "Never displayed", "On TV"]
                    model: entries
                    currentIndex: Math.max(0, entries.indexOf(WindowFacade.imageFilter))
                    onActivated: (chosen) => {
                        WindowFacade.imageFilter = entries[chosen]
                        WindowFacade.refreshImageList()
                    }
                    Accessible.name: "Filter"
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: 170
                    Layout.preferredWidth: Math.max(150, Math.min(170, implicitWidth))
                    Layout.minimumHeight: Theme.controlHeight
                }
                Item {
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: 0
                }
            }

            Rectangle {
                id: imageArea
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 0

                readonly property bool hasImages: WindowFacade.images.count > 0
                readonly property bool hasCollections: WindowFacade.collections.count > 0

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0

                    JobStatus {
                        objectName: "collectionsStatus"
                        page: Pages.Collections
                        workText: WindowFacade.scanStatus
                        workProgress: WindowFacade.scanProgress
                        followsWork: true
                        showsOutcomes: false
                        // Always there and as high: a job that starts or fails moves no image.
                        keepsFailureRoom: true
                        Layout.leftMargin: Theme.space3
                        Layout.rightMargin: Theme.space3
                    }
                    Loader {
                        active: imageArea.hasImages
                        visible: active
                        sourceComponent: SelectAllBar { anchors.fill: parent }
                        Layout.fillWidth: true
                        Layout.preferredHeight: 48
                        Layout.minimumHeight: 48
                        Layout.maximumHeight: 48
                    }
                    Loader {
                        active: !imageArea.hasCollections && root.scanning
                        visible: active
                        sourceComponent: EmptyState {
                            anchors.fill: parent
                            title: "Indexing collections"
                            body: "The collection folders are being read. Their images appear here when the scan is done."
                        }
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                    Loader {
                        active: !imageArea.hasCollections && !root.scanning
                        visible: active
                        sourceComponent: EmptyState {
                            anchors.fill: parent
                            title: "Create your first collection"
                            body: "A collection is a folder in the portable data folder. Name one, then add images or import a folder into it."
                        }
                        Layout.fillWidth: true
                        Layout.fillHeight: !imageArea.hasImages
                    }
                    Loader {
                        active: imageArea.hasCollections && !imageArea.hasImages
                        visible: active
                        sourceComponent: EmptyState {
                            anchors.fill: parent
                            title: "Nothing to show here"
                            body: "Use Add images to copy JPG, PNG, or WebP files in, or Import folder to bring a whole folder tree at once."
                        }
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                    }
                    Loader {
                        active: imageArea.hasImages
                        visible: active
                        sourceComponent: ImageList { anchors.fill: parent }
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.minimumHeight: 50
                    }
                }
            }
        }
    }
}
