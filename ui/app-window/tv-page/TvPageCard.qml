import QtQuick
import QtQuick.Layouts
import Easelry

// A card of the TV page: a surface with a 1 px divider border and square corners whose
// children stack in a column 16 px inside every edge. The card is as high as they need.
Rectangle {
    id: root

    // The column's children: the card's rows.
    default property alias content: column.data
    property alias spacing: column.spacing

    color: Theme.surface
    border.width: 1
    border.color: Theme.divider
    implicitHeight: column.implicitHeight + 2 * Theme.space4
    implicitWidth: column.implicitWidth + 2 * Theme.space4
    Layout.fillWidth: true
    Layout.minimumHeight: implicitHeight
    Layout.preferredHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    ColumnLayout {
        id: column
        x: Theme.space4
        y: Theme.space4
        width: root.width - 2 * Theme.space4
        spacing: Theme.space2
    }
}
