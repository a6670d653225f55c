import QtQuick
import Easelry

// The dialog's message: wrapped plain text in a scroll view that is as tall as the
// text up to 340 px and scrolls beyond; in a short window it gives way further. The
// vertical bar shows while the text does not fit, and the text wraps left of it.
PageScrollView {
    id: root

    property string message

    // The height the card column prefers for the view.
    readonly property real textHeight: messageText.implicitHeight

    contentWidth: availableWidth
    contentHeight: messageText.implicitHeight
    clip: true

    PlainText {
        id: messageText
        width: root.availableWidth
        text: root.message
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
