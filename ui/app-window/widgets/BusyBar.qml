import QtQuick
import QtQuick.Layouts
import Easelry

// A thin indeterminate bar that only says that work is under way: a bar as wide as
// its track sweeps across it from the left, once every 2 s. 3 px high, as wide as its
// layout makes it.
Item {
    id: root

    implicitHeight: 3
    Layout.fillWidth: true
    Layout.minimumHeight: 3
    Layout.preferredHeight: 3
    Layout.maximumHeight: 3
    clip: true

    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Working"

    Rectangle {
        anchors.fill: parent
        color: Theme.divider
    }
    Rectangle {
        id: bar
        width: root.width
        height: root.height
        color: Theme.accent

        NumberAnimation on x {
            from: -root.width
            to: root.width
            duration: 2000
            loops: Animation.Infinite
            running: root.visible && root.width > 0
        }
    }
}
