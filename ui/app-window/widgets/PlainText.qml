import QtQuick
import Easelry

// The widgets' text: plain text (anything from outside is shown literally, never as
// rich text), body size, ink. Pages use it for every text they show.
Text {
    textFormat: Text.PlainText
    color: Theme.ink
    font.pixelSize: Theme.typeBody
}
