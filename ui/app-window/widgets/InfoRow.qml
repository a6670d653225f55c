import QtQuick
import QtQuick.Layouts
import Easelry

// A label in a 170 px mono column and its value to the right, cut with an ellipsis
// (the whole value a hint away, and selectable).
// Stack several in a ColumnLayout so their values line up. At least 38 px high.
Item {
    id: root

    property string label
    property string value

    implicitWidth: 186 + valueText.implicitWidth
    implicitHeight: Math.max(38, labelText.implicitHeight, valueText.implicitHeight)
    Layout.fillWidth: true
    Layout.minimumWidth: 186
    Layout.minimumHeight: 38

    PlainText {
        id: labelText
        width: 170
        height: root.height
        clip: true
        text: root.label
        color: Theme.muted
        font.family: Theme.fontMono
        font.pixelSize: Theme.typeMeta
        font.letterSpacing: 0.5
        verticalAlignment: Text.AlignVCenter
    }
    CutLine {
        id: valueText
        x: 170 + Theme.space4
        width: Math.max(0, root.width - x)
        height: root.height
        text: root.value
        verticalAlignment: Text.AlignVCenter
    }
}
