import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 04, "Automation": the daily rotation's switch, time, order and how many uploads
// stay on the television, with "Save automation" and "Run now". Every field edits its
// window property at once; only saving stores it.
PageScrollView {
    id: root

    // The collection list's row count comes from the models' common base, which the
    // linter cannot see through the typed property.
    readonly property var collectionList: WindowFacade.collections
    // Run now needs a television, a collection to pick from and no job running.
    readonly property bool runNowEnabled: WindowFacade.tvConnected && collectionList.count > 0 && !WindowFacade.busy

    contentWidth: Math.max(availableWidth, column.Layout.minimumWidth)
    contentHeight: column.implicitHeight
    // The notes and a refused field's reason wrap to the page's width.
    wrapsToWidth: true

    // The refusal of the last committed "Keep on TV" text; empty while none stands.
    property string retentionError: ""
    // The count when the field last showed a committed value: a text that gives no
    // count puts it back, so a number typed on the way to a wrong one (15 of 150) is
    // never kept.
    property int committedRetention

    // The count a text in "Keep on TV" gives: a number from 1 to 100, truncated, or the
    // count `kept` itself (a stored count outside the range stays as it is); null for
    // anything else (empty, no number, out of range).
    function retentionFrom(text, kept) {
        const typed = Number(text)
        if (text.length === 0 || isNaN(typed)) return null
        const candidate = Math.trunc(typed)
        return (candidate >= 1 && candidate <= 100) || candidate === kept ? candidate : null
    }
    // Text typed into "Keep on TV" counts at once while it gives a count. The field
    // keeps the text as typed until it is committed: it is set once, so the count's
    // own text no longer replaces it.
    function takeTypedRetention() {
        const input = retention.contentItem as TextInput
        const typed = input.text
        const at = input.cursorPosition
        const count = retentionFrom(typed, committedRetention)
        WindowFacade.retentionCount = count === null ? committedRetention : count
        input.text = typed
        input.cursorPosition = at
        retentionError = ""
    }
    // The window's count within the field's range (which holds it once both follow it).
    function shownRetention(from, to) {
        return Math.max(from, Math.min(WindowFacade.retentionCount, to))
    }
    // The field shows the count again (the style's own binding).
    function showRetentionCount() {
        (retention.contentItem as TextInput).text = Qt.binding(() => retention.displayText)
    }
    // Enter, leaving the field and saving commit its text: a count is shown as it is
    // stored, a text that is no number shows the count again, and a number outside
    // 1-100 stays as typed and is refused. True when the field shows the count.
    function commitRetention() {
        const input = retention.contentItem as TextInput
        const typed = input.text.trim()
        const count = retentionFrom(typed, WindowFacade.retentionCount)
        if (count === null && typed.length > 0 && !isNaN(Number(typed))) {
            retentionError = "Enter how many uploads to keep on the TV, from 1 to 100"
            return false
        }
        if (count !== null) WindowFacade.retentionCount = count
        committedRetention = WindowFacade.retentionCount
        showRetentionCount()
        retentionError = ""
        return true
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
                        id: timeField
                        objectName: "timeField"
                        text: WindowFacade.rotationTime
                        // A new edit withdraws the last save's refusal.
                        onTextEdited: {
                            WindowFacade.rotationTime = text
                            WindowFacade.rotationTimeError = ""
                        }
                        placeholderText: "07:00"
                        Accessible.name: "Time"
                        Accessible.description: WindowFacade.rotationTimeError
                        Layout.minimumWidth: 160
                        Layout.preferredWidth: 160
                        Layout.maximumWidth: 160
                        Layout.minimumHeight: Math.max(implicitHeight, 32)

                        // The mark of a time the last save refused.
                        RefusalMark {
                            objectName: "timeFieldMark"
                            visible: WindowFacade.rotationTimeError.length > 0
                        }
                    }
                    RefusalText {
                        objectName: "timeError"
                        text: WindowFacade.rotationTimeError
                    }
                    Item {
                        visible: !WindowFacade.rotationTimeError.length
                        Layout.fillWidth: true
                    }
                }

                FormRow {
                    id: selectionRow
                    label: "Selection"
                    controlWidth: 220

                    ComboBox {
                        objectName: "selectionBox"
                        model: ["Random, no repeats", "Sequential"]
                        // The box shows the window's text, whatever it holds.
                        displayText: WindowFacade.selectionOrder
                        onActivated: index => WindowFacade.selectionOrder = textAt(index)
                        Component.onCompleted: currentIndex = Math.max(0, find(WindowFacade.selectionOrder))
                        Accessible.name: "Selection"
                        Layout.minimumWidth: 220
                        Layout.preferredWidth: selectionRow.sharedWidth
                        Layout.minimumHeight: Math.max(implicitHeight, 32)
                    }
                    Item { Layout.fillWidth: true }
                }

                FormRow {
                    id: retentionRow
                    label: "Keep on TV"
                    controlWidth: retention.Layout.minimumWidth

                    SpinBox {
                        id: retention
                        objectName: "retentionField"
                        // Room for a count outside 1 to 100 that the window holds, shown
                        // as it is; the value follows the range, so it is never cut to
                        // an earlier end.
                        from: Math.min(1, WindowFacade.retentionCount)
                        to: Math.max(100, WindowFacade.retentionCount)
                        editable: true
                        wheelEnabled: true
                        value: root.shownRetention(retention.from, retention.to)
                        textFromValue: (count, locale) => String(count)
                        onValueModified: {
                            // A step from such a count that lands outside 1 to 100 is ignored.
                            if (retention.value < 1 || retention.value > 100) {
                                retention.value = Qt.binding(() => root.shownRetention(retention.from, retention.to))
                                return
                            }
                            WindowFacade.retentionCount = value
                            root.committedRetention = value
                            root.showRetentionCount()
                            root.retentionError = ""
                        }
                        // Digits with an optional fraction; anything else cannot be typed.
                        validator: RegularExpressionValidator { regularExpression: /[0-9]*([.][0-9]*)?/ }
                        // The field's own commit would clamp 150 to 100 and 0 to 1: it
                        // keeps the count, and commitRetention() decides.
                        valueFromText: (text, locale) => value
                        Accessible.name: "Keep on TV"
                        Accessible.description: root.retentionError
                        Layout.minimumWidth: Math.max(implicitWidth, 128)
                        Layout.preferredWidth: retentionRow.sharedWidth
                        Layout.minimumHeight: Math.max(implicitHeight, 30)

                        Connections {
                            target: retention.contentItem
                            ignoreUnknownSignals: true
                            function onTextEdited() {
                                root.takeTypedRetention()
                            }
                            function onActiveFocusChanged() {
                                if (retention.contentItem.activeFocus)
                                    root.committedRetention = WindowFacade.retentionCount
                            }
                            // Enter or the focus leaving.
                            function onEditingFinished() {
                                root.commitRetention()
                            }
                        }

                        // The mark of a count the field refused.
                        RefusalMark {
                            objectName: "retentionFieldMark"
                            visible: root.retentionError.length > 0
                        }
                    }
                    RefusalText {
                        objectName: "retentionError"
                        text: root.retentionError
                        Layout.preferredWidth: 0
                    }
                    Item {
                        visible: !root.retentionError.length
                        Layout.fillWidth: true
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
                        // The count is committed first: a refused one saves nothing.
                        onClicked: if (root.commitRetention()) WindowFacade.saveAutomation()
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
                JobStatus {
                    id: jobStatus
                    page: Pages.Automation
                    followsWork: true
                    visible: jobStatus.active
                }
            }
        }
    }
}
