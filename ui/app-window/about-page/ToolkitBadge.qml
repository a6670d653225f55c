import QtQuick
import Easelry

// The UI toolkit's credit: its logo on the white panel behind it and, below, its name
// and version over its web address. A click opens that address in the browser.
Item {
    id: root

    implicitWidth: 176
    implicitHeight: 152

    Image {
        id: logo
        x: (root.width - width) / 2
        y: (84 - height) / 2
        width: 56
        height: 56
        fillMode: Image.PreserveAspectFit
        smooth: true
        source: ToolkitInfo.logo
        Accessible.role: Accessible.Graphic
        Accessible.name: ToolkitInfo.name
    }
    Column {
        y: 84 + Theme.space3
        width: root.width
        spacing: Theme.space1

        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Made with " + ToolkitInfo.name + " " + ToolkitInfo.version
            color: Theme.muted
            font.pixelSize: Theme.typeMeta
        }
        PlainText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ToolkitInfo.addressText
            color: Theme.muted
            font.pixelSize: Theme.typeMeta
            font.underline: touch.containsMouse
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Qt.openUrlExternally(ToolkitInfo.address)
    }
}
