pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Easelry

// The television's artwork as a scrolling grid: one list row per row of
// WindowFacade.artGridRows (2 to 4 tiles), 8 px inside the panel, 12 px between
// tiles and rows. Rows are made only while in view. The bar shows while the rows do
// not fit, in a room at the right that the tiles always leave: the tiles' height
// follows their width, so tiles that made room only while it shows could make it
// needless again.
ListView {
    id: root

    property real tileWidth: 190
    // The width the tiles leave free for the bar (TvArtPage.tileWidth takes it off).
    readonly property real barRoom: verticalBar.width

    objectName: "artworkGrid"
    clip: true
    model: WindowFacade.artGridRows
    spacing: Theme.space3
    topMargin: Theme.space2
    bottomMargin: Theme.space2
    leftMargin: Theme.space2
    rightMargin: Theme.space2 + barRoom
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ListScrollBar {
        id: verticalBar
    }

    delegate: Row {
        id: gridRow

        required property QtObject tiles

        spacing: Theme.space3

        Repeater {
            model: gridRow.tiles
            ArtworkTile {
                width: root.tileWidth
            }
        }
    }
}
