import QtQuick
import QtQuick.Layouts
import Easelry

// A 48 px strip of icon-only sample buttons: its cells stand 4 px apart, 32 px high
// at y 8; with `rule` a 1 px divider line runs along its bottom edge.
Item {
    id: root

    property bool rule: false
    // The strip's cells, left to right.
    default property alias cells: row.data

    implicitHeight: 48
    Layout.fillWidth: true
    Layout.minimumWidth: row.Layout.minimumWidth
    Layout.minimumHeight: 48
    Layout.maximumHeight: 48

    RowLayout {
        id: row
        y: Theme.space2
        width: root.width
        height: Theme.controlHeight
        spacing: Theme.space1
    }

    Loader {
        y: 47
        width: root.width
        height: 1
        active: root.rule
        sourceComponent: Rectangle {
            objectName: "rule"
            color: Theme.divider
        }
    }
}
