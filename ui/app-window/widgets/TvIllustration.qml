import QtQuick
import QtQuick.Layouts
import Easelry

// The large television drawing: an empty screen, or a landscape on it in Art Mode;
// ink while connected, muted otherwise (the colour fades over 180 ms). The height
// follows the width at 120:84.
Item {
    id: root

    property bool artMode: false
    property bool connected: false

    implicitWidth: 112
    implicitHeight: implicitWidth * 84 / 120
    Layout.minimumWidth: implicitWidth
    Layout.maximumWidth: implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    Icon {
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: root.implicitWidth
        height: root.implicitHeight
        name: root.artMode ? "tv-art" : "tv-screen"
        color: root.connected ? Theme.ink : Theme.muted

        Behavior on color {
            ColorAnimation {
                duration: Theme.motionSlow
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeOut
            }
        }
    }
}
