pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Easelry

// The collections to move the selected images into, under the "Move to" button: a
// click on one makes it the target and moves the images there. The next click
// anywhere closes it. It takes the room below the button and scrolls when the
// collections need more.
Popup {
    id: root

    // The list's own height: 34 px per collection, the heading and the padding.
    readonly property real naturalHeight: WindowFacade.moveTargets.count * 34 + 30 + 2 * Theme.space2
    // The room between the popup's top and the window's bottom edge, less a margin;
    // measured at each opening.
    property real room: naturalHeight

    function openBelow() {
        const corner = parent.mapToItem(null, 0, 0)
        const windowHeight = parent.Window.height > 0 ? parent.Window.height : corner.y + 36 + naturalHeight
        room = Math.max(30 + 34 + 2 * Theme.space2, windowHeight - corner.y - 36 - Theme.space2)
        open()
    }

    x: 0
    y: 36
    width: 240
    height: Math.min(naturalHeight, room)
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    background: Rectangle {
        color: Theme.surface
        border.width: 1
        border.color: Theme.muted
    }

    // A click on the heading or the padding only closes.
    MouseArea {
        anchors.fill: parent
        onClicked: root.close()
    }
    PlainText {
        x: Theme.space2
        y: Theme.space2
        width: root.width - 2 * Theme.space2
        height: 30
        text: "MOVE TO"
        color: Theme.muted
        font.family: Theme.fontMono
        font.pixelSize: 11
        font.letterSpacing: 1.2
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ListView {
        id: targets
        objectName: "moveTargets"
        x: Theme.space2
        y: Theme.space2 + 30
        width: root.width - 2 * Theme.space2
        height: root.height - 30 - 2 * Theme.space2
        model: root.visible ? WindowFacade.moveTargets : null
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ListScrollBar { id: targetsBar }
        WheelHandler {
            onWheel: (event) => targets.contentY = Math.max(0, Math.min(targets.contentHeight - targets.height,
                targets.contentY - event.angleDelta.y / 2))
        }
        delegate: MoveTargetRow {
            width: targets.width - targetsBar.reserved
            onChosen: root.close()
        }
    }
}
