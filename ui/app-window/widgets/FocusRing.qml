import QtQuick
import Easelry

// The keyboard focus ring: a 2 px ink frame 3 px outside its parent's edges, around
// `framedWidth` of it from its left edge. Its user says when it shows.
Rectangle {
    // The width of the parent that the ring goes round: all of it unless set.
    property real framedWidth: parent ? parent.width : 0

    objectName: "focusRing"
    x: -3
    y: -3
    width: framedWidth + 6
    height: parent ? parent.height + 6 : 0
    color: "transparent"
    border.width: 2
    border.color: Theme.ink
}
