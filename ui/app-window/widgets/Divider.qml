import QtQuick
import QtQuick.Layouts
import Easelry

// A 1 px horizontal rule in the divider colour; its user gives width and place.
Rectangle {
    implicitHeight: 1
    color: Theme.divider
    Layout.fillWidth: true
    Layout.minimumHeight: 1
    Layout.maximumHeight: 1
}
