import QtQuick
import QtQuick.Layouts
import Easelry

// One colour of the COLOR section: a 72 px high field in the colour with its name in
// small mono type at (10, 46). The swatches of a row share its width equally.
Rectangle {
    id: root

    property string label
    property color labelColor: Theme.ink
    // Light fields get a divider border so they stand out from the card.
    property bool bordered: false

    border.width: bordered ? 1 : 0
    border.color: Theme.divider
    radius: 0
    implicitHeight: 72
    Layout.fillWidth: true
    Layout.preferredWidth: 0
    Layout.minimumHeight: 72
    Layout.maximumHeight: 72

    PlainText {
        x: 10
        y: 46
        text: root.label
        color: root.labelColor
        font.family: Theme.fontMono
        font.pixelSize: 11
    }
}
