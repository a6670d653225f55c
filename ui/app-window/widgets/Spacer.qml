import QtQuick
import QtQuick.Layouts

// An invisible filler of at least 8 px that pushes what follows to the row's far end.
Item {
    implicitWidth: 0
    Layout.fillWidth: true
    Layout.minimumWidth: 8
}
