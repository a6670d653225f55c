import QtQuick
import QtQuick.Layouts
import Easelry

// A form row: a muted label at least `labelWidth` wide, then the control the page puts
// in the row and a filler after it. The width beyond the label and the control's
// `controlWidth` is shared equally by the control and the filler: the control asks
// for `sharedWidth`, the filler (preferred width 0) takes the rest.
RowLayout {
    id: root

    property string label
    property real labelWidth: 150
    property real controlWidth
    // Taken from the column the row stands in, whose width the layout does not change
    // while it places the row's cells.
    readonly property real sharedWidth: controlWidth
        + Math.max(0, (parent ? parent.width : 0) - Math.max(labelWidth, labelCell.implicitWidth)
                   - 2 * spacing - controlWidth) / 2

    spacing: Theme.space3
    Layout.fillWidth: true

    PlainText {
        id: labelCell
        text: root.label
        color: Theme.muted
        verticalAlignment: Text.AlignVCenter
        Layout.minimumWidth: root.labelWidth
        Layout.fillHeight: true
    }
}
