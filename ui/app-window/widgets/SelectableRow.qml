import QtQuick
import Easelry

// A row the user picks from a list: tinted while selected (the hover colour under the
// pointer otherwise) and marked on its left edge in the accent. A click on it that no
// control in the row takes raises `activated`. What the row shows is declared inside
// it and lies above the click area, so a control there keeps its own clicks.
Rectangle {
    id: root

    property bool selected: false
    // The tint of the selected row.
    property color selectedColor: Theme.signalTint
    readonly property alias hovered: touch.containsMouse
    property alias cursorShape: touch.cursorShape

    signal activated()

    color: selected ? selectedColor : hovered ? Theme.hover : "transparent"

    Behavior on color {
        ColorAnimation {
            duration: Theme.motionFast
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.activated()
    }
    Rectangle {
        width: 3
        height: parent.height
        color: root.selected ? Theme.accent : Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0)

        Behavior on color {
            ColorAnimation {
                duration: Theme.motionSlow
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeOut
            }
        }
    }
}
