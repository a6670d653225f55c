import QtQuick
import Easelry

// One collection of the "Move to" list: a click makes it the target and moves the
// selected images into it.
Rectangle {
    id: root

    required property int index
    required property string text

    signal chosen()

    height: 34
    color: touch.containsMouse ? Theme.signalTint : "transparent"

    PlainText {
        x: Theme.space2
        width: root.width - 2 * Theme.space2
        height: 34
        text: root.text
        font.pixelSize: Theme.typeMeta
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: root.text
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            WindowFacade.targetCollection = root.index
            WindowFacade.moveImages()
            root.chosen()
        }
    }
}
