import QtQuick
import QtQuick.Layouts
import Easelry

// One entry of the navigation rail: number and page name, highlighted while its page
// is the current one; a click anywhere on its 238 x 42 px raises `activated`.
SelectableRow {
    id: root

    property string number
    property string label

    implicitWidth: 238
    implicitHeight: 42
    selectedColor: Theme.surface
    cursorShape: Qt.PointingHandCursor
    Layout.fillWidth: true
    Layout.minimumHeight: 42
    Layout.maximumHeight: 42

    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.selected: selected
    Accessible.onPressAction: root.activated()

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
}
