import QtQuick
import Easelry

// The hint bubble: HintState's text on ink, its top 8 px under the anchor, moved left
// to keep 8 px from the window's right edge and never left of 8 px. A text wider than
// the window wraps, so the whole of a long one shows.
Rectangle {
    id: root

    // The width of the window it is kept inside.
    property real windowWidth
    readonly property real widestText: Math.max(0, windowWidth - 16 - 24)

    width: label.width + 24
    height: label.implicitHeight + 16
    x: Math.max(8, Math.min(HintState.x, windowWidth - width - 8))
    y: HintState.y + 8
    color: Theme.ink

    PlainText {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.widestText)
        text: HintState.text
        color: Theme.paper
        font.pixelSize: Theme.typeMeta
        wrapMode: Text.Wrap
    }
}
