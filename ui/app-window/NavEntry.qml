import QtQuick
import QtQuick.Layouts
import Easelry

// One entry of the navigation rail: number and page name, highlighted while its page
// is the current one; a click anywhere on its 238 x 42 px raises `activated`.
Item {
    id: root

    property string number
    property string label
    property bool selected: false
    readonly property alias hovered: touch.containsMouse

    signal activated()

    implicitWidth: 238
    implicitHeight: 42
    Layout.fillWidth: true
    Layout.minimumHeight: 42
    Layout.maximumHeight: 42

    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: selected
    Accessible.onPressAction: root.activated()

    Rectangle {
        anchors.fill: parent
        color: root.selected ? Theme.surface : root.hovered ? Theme.hover : "transparent"

        Behavior on color {
            ColorAnimation {
                duration: Theme.motionFast
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeOut
            }
        }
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
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.space4
        anchors.rightMargin: Theme.space3
        spacing: Theme.space3

        PlainText {
            text: root.number
            color: root.selected ? Theme.accent : Theme.muted
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            verticalAlignment: Text.AlignVCenter
            Layout.fillHeight: true
        }
        PlainText {
            text: root.label
            color: root.selected ? Theme.ink : Theme.muted
            font.pixelSize: Theme.typeMeta
            font.weight: root.selected ? Font.DemiBold : Font.Medium
            font.letterSpacing: 0.8
            verticalAlignment: Text.AlignVCenter
            Layout.fillHeight: true
        }
        Item { Layout.fillWidth: true }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.activated()
    }
}
