import QtQuick
import QtQuick.Layouts
import Easelry

// Why a field's value was refused, beside the field in its row: in the error colour,
// shown while it has a text, and read out at once.
PlainText {
    visible: text.length > 0
    color: Theme.error
    font.pixelSize: Theme.typeMeta
    wrapMode: Text.WordWrap
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    Layout.fillWidth: true
    Layout.fillHeight: true
}
