import QtQuick
import QtQuick.Layouts
import Easelry

// The televisions the last search found, one row each under a heading and a note that
// a search never connects by itself. The page shows it only while the list has rows;
// it grows 72 px per row and never scrolls itself.
TvPageCard {
    id: root

    // The rows shown: one per discovered television.
    readonly property alias rowCount: rows.count

    PlainText {
        text: "DISCOVERED TVS"
        font.family: Theme.fontMono
        font.pixelSize: Theme.typeMeta
        font.weight: Font.Medium
        font.letterSpacing: 0.8
        Layout.fillWidth: true
    }
    PlainText {
        text: "Discovery never connects automatically. Select the TV you want to use."
        color: Theme.muted
        font.pixelSize: Theme.typeMeta
        wrapMode: Text.WordWrap
        Layout.fillWidth: true
        Layout.minimumWidth: 0
    }
    Repeater {
        id: rows
        model: WindowFacade.discoveredTvs
        DiscoveredTvRow {}
    }
}
