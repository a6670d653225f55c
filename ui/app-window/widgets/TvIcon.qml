import QtQuick
import Easelry

// The 24 px television of a discovered-television row: crossed out and faded when it
// did not answer, a landscape on the screen when it has Art Mode, ink when it is the
// television whose address is entered.
Icon {
    id: root

    property bool reachable: false
    property bool supportsArt: false
    property bool selected: false

    size: 24
    name: !reachable ? "tv-icon-offline" : supportsArt ? "tv-icon-art" : "tv-icon"
    color: !reachable ? Qt.rgba(Theme.muted.r, Theme.muted.g, Theme.muted.b, 140 / 255)
        : selected ? Theme.ink : Theme.muted
}
