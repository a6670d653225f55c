import QtQuick
import QtQuick.Window

Window {
    id: root
    title: "Easelry"
    width: 1180
    height: 760
    visible: true
}
