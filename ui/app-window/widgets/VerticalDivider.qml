import QtQuick
import QtQuick.Layouts
import Easelry

// A 1 x 20 px vertical rule centred in a 16 px wide slot; separates groups in a toolbar.
Item {
    implicitWidth: 16
    Layout.minimumWidth: 16
    Layout.maximumWidth: 16
    Layout.fillHeight: true

    Rectangle {
        x: (parent.width - width) / 2
        y: (parent.height - height) / 2
        width: 1
        height: 20
        color: Theme.divider
    }
}
