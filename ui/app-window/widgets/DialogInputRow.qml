import QtQuick
import QtQuick.Controls
import Easelry

// The single-line field of a name prompt, linked both ways to DialogState.inputText.
// It takes the focus with its whole text selected; Return confirms (while the text
// is not empty) and Escape cancels, as the overlay's own keys do.
TextField {
    id: root

    signal confirmRequested()
    signal cancelRequested()

    text: DialogState.inputText
    placeholderText: DialogState.inputHint
    implicitWidth: 160
    Accessible.name: DialogState.inputHint.length > 0 ? DialogState.inputHint : "Name"

    onTextEdited: DialogState.inputText = text
    // The keys stop here, so the overlay does not answer a second time.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            root.cancelRequested()
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            root.confirmRequested()
        }
    }
    Component.onCompleted: {
        forceActiveFocus()
        selectAll()
    }
}
