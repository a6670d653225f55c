import QtQuick
import QtQuick.Layouts
import Easelry

// The modal dialog over the whole window: a scrim that takes every click, hover and
// wheel turn, and a centred card with DialogState's request. Every answer is one call
// of DialogState.confirm() or cancel(); the shell closes the dialog, and the overlay
// touches nothing after that call. Return and Enter press the focused button, as
// Space does; with the focus in the name field or on no button they confirm (while
// the dialog can be confirmed). Escape, the scrim and the cancel button cancel; a
// notice answers through cancel. The arrow, page and Home/End keys that no control
// takes scroll the message.
Item {
    id: root

    // Set 16 ms after creation; drives the entrance.
    property bool shown: false

    readonly property real cardWidth: Math.min(width - 64, 600)
    readonly property real contentWidth: cardWidth - 48
    readonly property real cardHeight: Math.min(column.implicitHeight + 48, height - 64)

    function confirmAction() {
        if (!DialogState.canConfirm) return
        if (DialogState.notice) DialogState.cancel()
        else DialogState.confirm()
    }
    function cancelAction() {
        DialogState.cancel()
    }
    // The card's tab chain: the name field (while there is one) and the buttons that
    // can be pressed, each showing its focus; the focus never leaves the card for the
    // page under the scrim, nor rests on anything that does not show it.
    function tabAction(backward) {
        const controls = [inputSlot.item as Item, cancelButton as Item, confirmButton as Item]
        let at = -1
        for (let i = 0; i < controls.length; ++i) {
            const control = controls[i] as Item
            if (control && control.activeFocus) at = i
        }
        const step = backward ? controls.length - 1 : 1
        let next = at >= 0 ? (at + step) % controls.length : backward ? controls.length - 1 : 0
        for (let tried = 0; tried < controls.length; ++tried) {
            const control = controls[next] as Item
            if (control && control.visible && control.enabled) {
                control.forceActiveFocus()
                return
            }
            next = (next + step) % controls.length
        }
    }

    Component.onCompleted: if (!DialogState.hasInput) keyScope.forceActiveFocus()

    Timer {
        interval: 16
        running: !root.shown
        onTriggered: root.shown = true
    }

    Rectangle {
        id: scrim
        anchors.fill: parent
        color: root.shown ? Theme.scrim : Qt.rgba(Theme.scrim.r, Theme.scrim.g, Theme.scrim.b, 0)

        Behavior on color {
            ColorAnimation {
                duration: Theme.motionSlow
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeOut
            }
        }
    }

    MouseArea {
        id: scrimTouch
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: root.cancelAction()
        // The second click of a double click that opened the dialog is no answer: a
        // handled double click keeps the release from counting as a click.
        onDoubleClicked: {}
        onWheel: wheel => wheel.accepted = true
    }

    FocusScope {
        id: keyScope
        anchors.fill: parent
        // What a focused button or the field leaves over.
        Keys.onPressed: event => {
            event.accepted = true
            if (event.key === Qt.Key_Escape) root.cancelAction()
            else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) root.confirmAction()
            else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                root.tabAction(event.key === Qt.Key_Backtab || (event.modifiers & Qt.ShiftModifier) !== 0)
            else if (messageSlot.item) (messageSlot.item as DialogMessageView).scrollFor(event.key)
        }

        Item {
            id: cardFade
            objectName: "dialogCard"
            x: (root.width - root.cardWidth) / 2
            y: (root.height - root.cardHeight) / 2 + (root.shown ? 0 : 14)
            width: root.cardWidth
            height: root.cardHeight
            opacity: root.shown ? 1 : 0

            Behavior on y {
                NumberAnimation {
                    duration: Theme.motionSlow
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Theme.easeOut
                }
            }
            Behavior on opacity {
                NumberAnimation {
                    duration: Theme.motionSlow
                    easing.type: Easing.Bezier
                    easing.bezierCurve: Theme.easeOut
                }
            }

            Rectangle {
                id: card
                anchors.fill: parent
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider
                clip: true

                // Clicks on the card never reach the scrim.
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.AllButtons
                    onWheel: wheel => wheel.accepted = false
                }

                Rectangle {
                    id: accentBar
                    objectName: "dialogAccent"
                    width: parent.width
                    height: 3
                    color: DialogState.caution ? Theme.error : Theme.accent
                }

                ColumnLayout {
                    id: column
                    x: 24
                    y: 24
                    width: root.contentWidth
                    height: root.cardHeight - 48
                    spacing: Theme.space3

                    PlainText {
                        text: DialogState.eyebrow
                        color: accentBar.color
                        font.family: Theme.fontMono
                        font.pixelSize: Theme.typeMeta
                        font.letterSpacing: 1.2
                        maximumLineCount: 1
                        Layout.fillWidth: true
                        Layout.minimumHeight: implicitHeight
                    }
                    PlainText {
                        text: DialogState.title
                        font.pixelSize: Theme.typeHeading
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                        Layout.minimumHeight: implicitHeight
                    }
                    Divider {}
                    Loader {
                        id: messageSlot
                        objectName: "dialogMessage"
                        active: DialogState.message.length > 0
                        visible: active
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // As tall as the text up to 340 px; in a short window it
                        // shrinks (and scrolls) so the buttons stay inside the card.
                        Layout.preferredHeight: item ? Math.min((item as DialogMessageView).textHeight, 340) : 0
                        Layout.maximumHeight: 340
                        Layout.minimumHeight: 0
                        sourceComponent: DialogMessageView {
                            message: DialogState.message
                        }
                    }
                    Loader {
                        id: inputSlot
                        active: DialogState.hasInput
                        visible: active
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? Math.max(32, (item as DialogInputRow).implicitHeight) : 0
                        Layout.minimumHeight: item ? 32 : 0
                        sourceComponent: DialogInputRow {
                            // qmllint disable unqualified
                            // (an inline component reaching the overlay's id; Qt 6.4's linter cannot see it)
                            onConfirmRequested: root.confirmAction()
                            onCancelRequested: root.cancelAction()
                            onTabRequested: backward => root.tabAction(backward)
                            // qmllint enable unqualified
                        }
                        // A chained request without input gives the keys back to the overlay.
                        onActiveChanged: if (!active) keyScope.forceActiveFocus()
                    }
                    Item {
                        Layout.preferredHeight: 4
                        Layout.minimumHeight: 4
                        Layout.maximumHeight: 4
                    }
                    RowLayout {
                        spacing: Theme.space2
                        Layout.fillWidth: true
                        Layout.minimumHeight: Theme.controlHeight
                        Layout.maximumHeight: Theme.controlHeight

                        Item { Layout.fillWidth: true }
                        ActionButton {
                            id: cancelButton
                            visible: !DialogState.notice
                            text: DialogState.cancelLabel
                            icon: "close"
                            onClicked: root.cancelAction()
                            // A notice shown next in the same overlay has no Cancel: the focus
                            // goes back to the card, as at the start of a dialog.
                            onVisibleChanged: if (!visible && activeFocus) focus = false
                        }
                        ActionButton {
                            id: confirmButton
                            primary: true
                            accent: DialogState.caution ? Theme.error : Theme.accent
                            enabled: DialogState.canConfirm
                            text: DialogState.confirmLabel
                            icon: DialogState.caution ? "trash" : "check"
                            onClicked: root.confirmAction()
                        }
                    }
                }
            }
        }
    }
}
