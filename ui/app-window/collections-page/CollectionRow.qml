import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// One collection in the list: its name, its number of images and the switch that
// puts it in the daily rotation. A click picks it; the picked row is tinted and
// marked on its left edge. The row shows the window's rows and stores nothing.
Rectangle {
    id: root

    required property int index
    required property string name
    required property int imageCount
    required property bool inRotation

    readonly property bool selected: WindowFacade.selectedCollection === index

    implicitHeight: 44
    height: 44
    color: selected ? Theme.signalTint : touch.containsMouse ? Theme.hover : "transparent"

    Behavior on color {
        ColorAnimation {
            duration: Theme.motionFast
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }
    }

    // Every rebuild of the rows shows the stored flag again, also where the user
    // flipped the switch and the change did not go through.
    Connections {
        // qmllint disable type
        // (Qt 6.4's linter does not know the list models for QObjects)
        target: WindowFacade.collections
        // qmllint enable type
        function onDataChanged() { rotationSwitch.checked = Qt.binding(() => root.inRotation) }
        function onModelReset() { rotationSwitch.checked = Qt.binding(() => root.inRotation) }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        onClicked: WindowFacade.selectCollection(root.index)
    }
    Rectangle {
        width: 3
        height: 44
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
        anchors.leftMargin: Theme.space3
        anchors.rightMargin: Theme.space2
        spacing: Theme.space2

        PlainText {
            text: root.name
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: root.name
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.fillHeight: true
        }
        PlainText {
            text: String(root.imageCount)
            color: Theme.muted
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            clip: true
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillHeight: true
        }
        Switch {
            id: rotationSwitch
            checked: root.inRotation
            leftPadding: 0
            rightPadding: 0
            Accessible.name: "Include " + root.name + " in the rotation"
            onToggled: WindowFacade.setCollectionRotation(root.index, checked)
            Layout.minimumWidth: 40
            Layout.minimumHeight: 20
            Layout.alignment: Qt.AlignVCenter
        }
    }
    Rectangle {
        y: 43
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
