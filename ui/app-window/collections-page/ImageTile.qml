pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// One listed image: its check box, its thumbnail in a 112 x 64 panel, and three
// lines: the file name, the collection with the pixel size (or, in the error colour,
// "Cannot be read" for a file that does not decode), and how often it was shown,
// with "On TV" in green while the TV has it. Tinted while selected.
Rectangle {
    id: root

    required property int index
    required property string fileName
    required property string collection
    required property string dimensions
    required property string history
    required property string thumbnail
    required property bool onTv
    required property bool selected
    required property bool unreadable

    height: 88
    color: selected ? Theme.signalTint : Theme.surface

    Rectangle {
        y: 87
        width: parent.width
        height: 1
        color: Theme.divider
    }
    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.space2
        spacing: Theme.space3

        CheckBox {
            checked: root.selected
            Accessible.name: "Select " + root.fileName
            // The box shows the row, never the click alone: the window answers.
            onToggled: {
                WindowFacade.setImageSelected(root.index)
                checked = Qt.binding(() => root.selected)
            }
            Layout.fillHeight: true
        }
        Rectangle {
            color: Theme.inset
            Layout.preferredWidth: 112
            Layout.minimumWidth: 112
            Layout.maximumWidth: 112
            Layout.preferredHeight: 64
            Layout.maximumHeight: 64
            Layout.alignment: Qt.AlignTop

            Image {
                anchors.fill: parent
                source: root.thumbnail
                sourceSize.width: 112
                sourceSize.height: 64
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
            }
        }
        ColumnLayout {
            spacing: Theme.space1
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0

            PlainText {
                text: root.fileName
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            PlainText {
                text: root.collection + "  |  " + root.dimensions
                color: root.unreadable ? Theme.error : Theme.muted
                font.pixelSize: Theme.typeMeta
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            PlainText {
                text: root.history + (root.onTv ? "  |  On TV" : "")
                color: root.onTv ? Theme.success : Theme.muted
                font.pixelSize: Theme.typeMeta
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }
}
