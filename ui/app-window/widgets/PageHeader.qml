import QtQuick
import QtQuick.Layouts
import Easelry

// The heading of a page: number and title on one line, a description under them and
// a rule; always 116 px high, as wide as its layout makes it.
ColumnLayout {
    id: root

    property string number: "00"
    property string title
    property string description

    spacing: Theme.space2
    implicitHeight: 116
    Layout.fillWidth: true
    Layout.minimumHeight: 116
    Layout.maximumHeight: 116

    // Only the description takes the height the texts leave over; the title row is as
    // high as the title, so the number sits on the title's line.
    RowLayout {
        spacing: Theme.space3
        Layout.fillWidth: true
        Layout.fillHeight: false

        PlainText {
            objectName: "pageHeaderNumber"
            text: root.number
            color: Theme.accent
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            verticalAlignment: Text.AlignBottom
            Layout.fillHeight: true
        }
        PlainText {
            objectName: "pageHeaderTitle"
            text: root.title
            font.pixelSize: Theme.typeDisplay
            font.weight: Font.DemiBold
            font.letterSpacing: -1
            Layout.alignment: Qt.AlignTop
        }
        Item { Layout.fillWidth: true }
    }
    PlainText {
        objectName: "pageHeaderDescription"
        text: root.description
        color: Theme.muted
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignTop
        // The page's own text: a second line may reach into the space above the rule.
        clip: false
        Layout.fillWidth: true
        Layout.fillHeight: true
    }
    Item {
        Layout.preferredHeight: 8
        Layout.minimumHeight: 8
        Layout.maximumHeight: 8
    }
    Divider {}
}
