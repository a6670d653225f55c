import QtQuick
import Easelry

// One entry of the maintenance menu: a 34 px row whose text sits 8 px in, tinted
// while the pointer is over it.
Rectangle {
    id: root

    property string text

    signal chosen()

    height: 34
    color: touch.containsMouse ? Theme.signalTint : "transparent"
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.onPressAction: root.chosen()

    PlainText {
        x: Theme.space2
        width: root.width - 16
        height: root.height
        text: root.text
        font.pixelSize: Theme.typeMeta
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.chosen()
    }
}
