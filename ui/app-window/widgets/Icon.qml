import QtQuick
import Easelry

// One of the program's SVG icons (ui/app-window/icons/<name>.svg), drawn as a mask
// in one colour: the drawing keeps its coverage and takes `color`, so a colour
// animation on it works.
//
// Properties:
//   name  (string) file name in icons/ without ".svg", e.g. "check"; empty: nothing drawn
//   color (color)  the tint, default Theme.ink
//   size  (real)   width and height in px, default Theme.iconSize (16); for drawings
//                  that are not square set width and height instead
//   valid (bool, read-only) the icon was found and is SVG
TintedSvg {
    id: root

    property string name
    property real size: Theme.iconSize

    color: Theme.ink
    width: size
    height: size
    source: name.length > 0 ? Qt.resolvedUrl("../icons/" + name + ".svg") : ""
    Accessible.role: Accessible.Graphic
}
