import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// One collection in the list: its name, its number of images and the switch that
// puts it in the daily rotation. A click picks it; the picked row is tinted and
// marked on its left edge. The row shows the window's rows and stores nothing.
// Index -1 is the whole library, which has no switch.
SelectableRow {
    id: root

    required property int index
    required property string name
    required property int imageCount
    required property bool inRotation

    implicitHeight: 44
    height: 44
    selected: WindowFacade.selectedCollection === index
    onActivated: WindowFacade.selectCollection(root.index)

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
            visible: root.index >= 0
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
