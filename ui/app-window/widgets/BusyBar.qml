import QtQuick
import QtQuick.Layouts
import Easelry

// The indeterminate 3 px bar shown while a job runs: a segment in the accent colour
// sweeping across a divider-coloured track. Its user gives the width.
Item {
    id: root

    implicitHeight: 3
    Layout.fillWidth: true
    Layout.minimumHeight: 3
    Layout.maximumHeight: 3
    clip: true
    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Working"

    Rectangle {
        anchors.fill: parent
        color: Theme.divider
    }
    Rectangle {
        id: segment
        width: Math.max(Theme.space7, root.width / 4)
        height: root.height
        color: Theme.accent

        NumberAnimation on x {
            from: -segment.width
            to: root.width
            duration: 1200
            loops: Animation.Infinite
            running: root.visible && root.width > 0
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeInOut
        }
    }
}
