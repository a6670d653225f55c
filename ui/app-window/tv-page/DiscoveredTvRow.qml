import QtQuick
import QtQuick.Layouts
import Easelry

// One television that discovery found: its glyph (crossed out when it did not answer,
// a picture on the screen for a Frame), its name over a one-line summary, and a
// "Connect" button that picks it. The row whose address is the one in the address
// field is the current one: its button is filled and its glyph in ink.
Rectangle {
    id: root

    required property int index
    required property string name
    required property string details
    required property string address
    required property bool isFrame
    required property bool reachable

    readonly property bool current: address === WindowFacade.tvAddress

    implicitHeight: 64
    Layout.fillWidth: true
    Layout.minimumHeight: 64
    Layout.maximumHeight: 64
    Layout.minimumWidth: 72 + connect.implicitWidth
    color: Theme.hover
    border.width: 1
    border.color: Theme.divider

    RowLayout {
        x: Theme.space3
        y: Theme.space3
        width: root.width - 2 * Theme.space3
        height: 40
        spacing: Theme.space3

        Item {
            Layout.preferredWidth: 24
            Layout.minimumWidth: 24
            Layout.maximumWidth: 24
            Layout.fillHeight: true

            TvIcon {
                x: (parent.width - width) / 2
                y: Theme.space2
                reachable: root.reachable
                supportsArt: root.isFrame
                selected: root.current
            }
        }
        ColumnLayout {
            spacing: Theme.space1
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.fillHeight: true

            PlainText {
                text: root.name
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.minimumWidth: 0
            }
            PlainText {
                text: root.details
                color: Theme.muted
                font.pixelSize: Theme.typeMeta
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.minimumWidth: 0
            }
            Item { Layout.fillHeight: true }
        }
        ActionButton {
            id: connect
            text: "Connect"
            icon: "plug"
            hint: "Use this TV"
            primary: root.current
            // While a job runs a second connection would only queue behind it.
            enabled: !WindowFacade.busy
            Accessible.name: "Connect to " + root.name + ", " + root.address
            Layout.alignment: Qt.AlignTop
            onClicked: WindowFacade.useDiscoveredTv(root.index)
        }
    }
}
