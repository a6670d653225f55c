import QtQuick
import QtQuick.Layouts
import Easelry

// One status line: a square in the tone's colour and the message, on one line and
// cut with an ellipsis when it does not fit (the whole of it a hint away, and
// selectable). At least 38 px high.
Item {
    id: root

    property string text
    // A StatusKind value: Idle, Working, Done or Failed.
    property int tone: StatusKind.Idle

    implicitWidth: message.implicitWidth + 20
    implicitHeight: Math.max(38, message.implicitHeight)
    Layout.fillWidth: true
    Layout.minimumWidth: 20
    Layout.minimumHeight: 38

    Rectangle {
        id: marker
        x: 0
        y: (root.height - height) / 2
        width: 8
        height: 8
        // Read from Theme's properties, so a theme switch recolours the marker.
        color: root.tone === StatusKind.Working ? Theme.warning
            : root.tone === StatusKind.Done ? Theme.success
            : root.tone === StatusKind.Failed ? Theme.error
            : Theme.muted
    }
    CutLine {
        id: message
        x: 8 + Theme.space3
        width: Math.max(0, root.width - x)
        height: root.height
        text: root.text
        color: root.tone === StatusKind.Failed ? Theme.error : Theme.ink
        verticalAlignment: Text.AlignVCenter
        // The banner's user names the banner itself.
        Accessible.ignored: true
    }
}
