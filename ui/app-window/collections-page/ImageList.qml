pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Easelry

// The listed images, one 88 px tile per row, top to bottom. Only the tiles in view
// exist; the thumbnails load off the UI thread, so scrolling never waits for them.
ListView {
    id: root

    // A tile's least width: its margins, check box, thumbnail panel and gaps.
    readonly property real tileMinimumWidth: 200

    objectName: "imageList"
    model: WindowFacade.images
    clip: true
    reuseItems: true
    // The wheel and the bars scroll it; a drag does not.
    interactive: false
    boundsBehavior: Flickable.StopAtBounds
    // Not bound to the bar: the bar's size is read from the visible area, which is
    // computed from the content width.
    contentWidth: Math.max(width, root.tileMinimumWidth)
    flickableDirection: Flickable.HorizontalAndVerticalFlick
    Accessible.role: Accessible.List

    ScrollBar.vertical: ListScrollBar { id: verticalBar }
    ScrollBar.horizontal: ListScrollBar {}
    WheelHandler {
        onWheel: (event) => root.contentY = Math.max(0, Math.min(root.contentHeight - root.height,
            root.contentY - event.angleDelta.y / 2))
    }

    delegate: ImageTile {
        width: root.contentWidth - verticalBar.reserved
    }
}
