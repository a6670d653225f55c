import QtQuick
import Easelry

// The frame that marks a field whose value was refused: put inside the field, which it
// covers; the page shows it while the refusal stands.
Rectangle {
    anchors.fill: parent
    color: "transparent"
    border.width: 2
    border.color: Theme.error
}
