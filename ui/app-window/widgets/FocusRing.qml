import QtQuick
import Easelry

// The keyboard focus ring: a 2 px ink frame 3 px outside its parent's edges. Its user
// says when it shows.
Rectangle {
    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -3
    color: "transparent"
    border.width: 2
    border.color: Theme.ink
}
