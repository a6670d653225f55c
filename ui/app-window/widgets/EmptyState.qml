import QtQuick
import QtQuick.Layouts
import Easelry

// The notice in place of an empty list: a bold one-line title over a wrapped body,
// both centred, the pair centred vertically in the space it is given.
Item {
    id: root

    property string title
    property string body

    implicitWidth: Math.max(titleText.implicitWidth, bodyText.implicitWidth)
    implicitHeight: column.implicitHeight
    Layout.fillWidth: true
    Layout.minimumHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.space3

        PlainText {
            id: titleText
            text: root.title
            font.pixelSize: Theme.typeHeading
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
        }
        PlainText {
            id: bodyText
            text: root.body
            color: Theme.muted
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
        }
    }
}
