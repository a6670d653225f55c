import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 04, "Automation": the daily rotation's switch, time, order and how many uploads
// stay on the television, with "Save automation" and "Run now". Every field edits its
// window property at once; only saving stores it.
ScrollView {
    id: root

    // The collection list's row count comes from the models' common base, which the
    // linter cannot see through the typed property.
    readonly property var collectionList: WindowFacade.collections
    // Run now needs a television, a collection to pick from and no job running.
    readonly property bool runNowEnabled: WindowFacade.tvConnected && collectionList.count > 0 && !WindowFacade.busy

    contentWidth: Math.max(availableWidth, column.Layout.minimumWidth)
    contentHeight: column.implicitHeight

    // Text typed into "Keep on TV" counts at once when it is a number from 1 to 100.
    function takeTypedRetention(text) {
        if (text.length === 0) return
        const typed = Number(text)
        if (isNaN(typed)) return
        const candidate = Math.trunc(typed)
        if (candidate !== WindowFacade.retentionCount && candidate >= 1 && candidate <= 100)
            WindowFacade.retentionCount = candidate
    }

    ColumnLayout {
        id: column
        x: (root.contentWidth - width) / 2
        width: root.availableWidth
        spacing: Theme.space4
        Layout.minimumWidth: card.Layout.minimumWidth

        PageHeader {
            number: "04"
            title: "Automation"
            description: "Upload one image when due, display it, then return to idle."
        }

        Rectangle {
            id: card
            objectName: "card"
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider
            implicitHeight: rows.implicitHeight + 2 * Theme.space5
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight
            Layout.minimumWidth: rows.Layout.minimumWidth + 2 * Theme.space5

            ColumnLayout {
                id: rows
                x: Theme.space5
                y: Theme.space5
                width: card.width - 2 * Theme.space5
                spacing: Theme.space3
                // The widest row: "Selection" and its box.
                Layout.minimumWidth: 150 + Theme.space3 + 220 + Theme.space3

                RowLayout {
                    spacing: Theme.space3
                    Layout.fillWidth: true

                    PlainText {
                        text: "Automatic artwork rotation"
                        font.pixelSize: Theme.typeHeading
                        font.weight: Font.DemiBold
                        Layout.alignment: Qt.AlignTop
                    }
                    Item { Layout.fillWidth: true }
                    Switch {
                        objectName: "rotationSwitch"
                        checked: WindowFacade.rotationEnabled
                        onToggled: WindowFacade.rotationEnabled = checked
                        Accessible.name: "Automatic artwork rotation"
                        Layout.minimumWidth: Math.max(implicitWidth, 40)
                        Layout.minimumHeight: Math.max(implicitHeight, 20)
                    }
                }

                InfoRow {
                    label: "Frequency"
                    value: "Daily"
                }

                RowLayout {
                    spacing: Theme.space3
                    Layout.fillWidth: true

                    PlainText {
                        text: "Time"
                        color: Theme.muted
                        verticalAlignment: Text.AlignVCenter
                        Layout.minimumWidth: 150
                        Layout.fillHeight: true
                    }
                    TextField {
                        objectName: "timeField"
                        text: WindowFacade.rotationTime
                        onTextEdited: WindowFacade.rotationTime = text
                        placeholderText: "07:00"
                        Accessible.name: "Time"
                        Layout.minimumWidth: 160
                        Layout.preferredWidth: 160
                        Layout.maximumWidth: 160
                        Layout.minimumHeight: Math.max(implicitHeight, 32)
                    }
                    Item { Layout.fillWidth: true }
                }

                RowLayout {
                    spacing: Theme.space3
                    Layout.fillWidth: true

                    PlainText {
                        text: "Selection"
                        color: Theme.muted
                        verticalAlignment: Text.AlignVCenter
                        Layout.minimumWidth: 150
                        Layout.fillHeight: true
                    }
                    ComboBox {
                        objectName: "selectionBox"
                        model: ["Random, no repeats", "Sequential"]
                        // The box shows the window's text, whatever it holds.
                        displayText: WindowFacade.selectionOrder
                        onActivated: index => WindowFacade.selectionOrder = textAt(index)
                        Component.onCompleted: currentIndex = Math.max(0, find(WindowFacade.selectionOrder))
                        Accessible.name: "Selection"
                        Layout.minimumWidth: 220
                        Layout.preferredWidth: 220
                        Layout.minimumHeight: Math.max(implicitHeight, 32)
                        Layout.fillWidth: true
                    }
                    // Shares the row's spare width equally with the control.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 220
                    }
                }

                RowLayout {
                    spacing: Theme.space3
                    Layout.fillWidth: true

                    PlainText {
                        text: "Keep on TV"
                        color: Theme.muted
                        verticalAlignment: Text.AlignVCenter
                        Layout.minimumWidth: 150
                        Layout.fillHeight: true
                    }
                    SpinBox {
                        id: retention
                        objectName: "retentionField"
                        from: 1
                        to: 100
                        editable: true
                        wheelEnabled: true
                        value: WindowFacade.retentionCount
                        onValueModified: WindowFacade.retentionCount = value
                        // Digits with an optional fraction; anything else cannot be typed.
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*([.][0-9]*)?/ }
                        Accessible.name: "Keep on TV"
                        Layout.minimumWidth: Math.max(implicitWidth, 128)
                        Layout.preferredWidth: Layout.minimumWidth
                        Layout.minimumHeight: Math.max(implicitHeight, 30)
                        Layout.fillWidth: true

                        Connections {
                            target: retention.contentItem
                            ignoreUnknownSignals: true
                            function onTextEdited() {
                                root.takeTypedRetention((retention.contentItem as TextInput).text)
                            }
                        }
                    }
                    // Shares the row's spare width equally with the control.
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 128
                    }
                }

                PlainText {
                    text: "The retention count applies only to verified Easelry uploads."
                    color: Theme.muted
                    font.pixelSize: Theme.typeMeta
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                PlainText {
                    text: "Retention never deletes Samsung content or artwork that Easelry cannot positively identify as its own."
                    color: Theme.muted
                    font.pixelSize: Theme.typeMeta
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    spacing: Theme.space2
                    Layout.fillWidth: true

                    ActionButton {
                        objectName: "saveButton"
                        text: "Save automation"
                        icon: "disk"
                        hint: "Store the rotation schedule"
                        primary: true
                        onClicked: WindowFacade.saveSettings()
                    }
                    ActionButton {
                        objectName: "runNowButton"
                        text: "Run now"
                        icon: "play"
                        hint: "Rotate to the next artwork immediately"
                        enabled: root.runNowEnabled
                        onClicked: WindowFacade.runRotationNow()
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
