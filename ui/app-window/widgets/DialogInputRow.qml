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
    // Tab or Backtab: the overlay moves the focus on inside its card.
    signal tabRequested(bool backward)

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
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            // Taken before the field's own tab handling, which would move the focus
            // to the page under the scrim.
            event.accepted = true
            root.tabRequested(event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier) !== 0)
        }
    }
    Component.onCompleted: {
        forceActiveFocus()
        selectAll()
    }
}
