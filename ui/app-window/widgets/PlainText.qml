import QtQuick
import Easelry

// The widgets' text: plain text (anything from outside is shown literally, never as
// rich text), body size, ink. Pages use it for every text they show. Clipped to its
// own box, so stacked accents in a name never spill over the neighbouring rows.
Text {
    textFormat: Text.PlainText
    color: Theme.ink
    font.pixelSize: Theme.typeBody
    clip: true
}
