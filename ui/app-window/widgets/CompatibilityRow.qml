import QtQuick
import QtQuick.Layouts
import Easelry

// One note of a compatibility list: a 22 px icon tinted by `level`, a bold title
// and a smaller description beside it, both wrapped.
Item {
    id: root

    property string title
    property string description
    // Icon name in icons/ (see Icon).
    property string icon
    // "full" (green), "partial" (amber), "none" (red) or "neutral" (muted).
    property string level: "full"

    readonly property color levelColor: level === "partial" ? Theme.warning
        : level === "none" ? Theme.error
        : level === "neutral" ? Theme.muted
        : Theme.success

    implicitWidth: 38 + Math.max(titleText.implicitWidth, descriptionText.implicitWidth)
    implicitHeight: column.implicitHeight
    Layout.fillWidth: true
    Layout.minimumWidth: 38

    Icon {
        x: 2
        y: 2
        size: 22
        name: root.icon
        color: root.levelColor
    }
    ColumnLayout {
        id: column
        x: 26 + Theme.space3
        width: Math.max(0, root.width - x)
        spacing: Theme.space1

        PlainText {
            id: titleText
            text: root.title
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        PlainText {
            id: descriptionText
            text: root.description
            color: Theme.muted
            font.pixelSize: Theme.typeMeta
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
}
