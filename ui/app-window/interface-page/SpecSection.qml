import QtQuick
import QtQuick.Layouts
import Easelry

// One bordered section of the interface page: its title in the mono
// face, then its rows stacked 12 px apart, 16 px in from every edge of the card. The
// card is exactly as tall as its rows; it reports its rows' widest minimum (plus the
// insets) so the page scrolls sideways instead of squeezing it.
Rectangle {
    id: root

    property string title
    // The rows under the title, in order.
    default property alias rows: column.data

    color: Theme.surface
    border.width: 1
    border.color: Theme.divider
    radius: 0
    implicitHeight: column.implicitHeight + 2 * Theme.space4
    Layout.fillWidth: true
    Layout.minimumWidth: column.Layout.minimumWidth + 2 * Theme.space4
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    ColumnLayout {
        id: column
        x: Theme.space4
        y: Theme.space4
        width: root.width - 2 * Theme.space4
        spacing: Theme.space3

        PlainText {
            text: root.title
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            font.letterSpacing: 1
            Layout.fillWidth: true
            Layout.minimumWidth: implicitWidth
        }
    }
}
