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

    // The overlay's scrolling keys: a line, a page or to an end; any other key does nothing.
    function scrollFor(key) {
        const flick = contentItem as Flickable
        const line = messageText.lineCount > 0 ? messageText.contentHeight / messageText.lineCount : 0
        const steps = new Map([[Qt.Key_Up, -line], [Qt.Key_Down, line], [Qt.Key_PageUp, line - flick.height],
                               [Qt.Key_PageDown, flick.height - line], [Qt.Key_Home, -Infinity], [Qt.Key_End, Infinity]])
        if (!steps.has(key)) return
        const last = Math.max(0, flick.contentHeight - flick.height)
        flick.contentY = Math.max(0, Math.min(last, flick.contentY + steps.get(key)))
    }

    contentWidth: availableWidth
    contentHeight: messageText.implicitHeight
    wrapsToWidth: true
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
