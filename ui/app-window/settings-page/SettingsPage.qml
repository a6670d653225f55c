import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 06, "Settings": theme, start-up and matte choices, how images are prepared,
// where the data lives, "Save settings" and "Open data folder". The controls edit
// their window properties at once; a new theme takes effect when it is saved.
PageScrollView {
    id: root

    contentWidth: Math.max(availableWidth, column.Layout.minimumWidth)
    contentHeight: column.implicitHeight
    // The notes wrap to the page's width.
    wrapsToWidth: true

    ColumnLayout {
        id: column
        x: (root.contentWidth - width) / 2
        width: root.availableWidth
        spacing: Theme.space4
        Layout.minimumWidth: card.Layout.minimumWidth

        PageHeader {
            number: "06"
            title: "Settings"
            description: "Portable storage, appearance, and Windows startup."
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
            // The theme row is the widest: its label, its box and two gaps.
            Layout.minimumWidth: 160 + Theme.space3 + 180 + Theme.space3 + 2 * Theme.space5

            ColumnLayout {
                id: rows
                x: Theme.space5
                y: Theme.space5
                width: card.width - 2 * Theme.space5
                spacing: Theme.space3

                FormRow {
                    id: themeRow
                    label: "Theme"
                    labelWidth: 160
                    controlWidth: 180

                    ComboBox {
                        objectName: "themeBox"
                        model: ["System", "Light", "Dark"]
                        // The window's text as it stands, also one outside the list.
                        displayText: WindowFacade.theme
                        onActivated: index => WindowFacade.theme = textAt(index)
                        Component.onCompleted: currentIndex = Math.max(0, find(WindowFacade.theme))
                        Accessible.name: "Theme"
                        Layout.minimumWidth: 180
                        Layout.preferredWidth: themeRow.sharedWidth
                        Layout.minimumHeight: Math.max(implicitHeight, 32)
                    }
                    Item { Layout.fillWidth: true }
                }

                PlainText {
                    text: "Easelry connects only to the saved TV automatically. Network discovery runs only when you select Find TV."
                    color: Theme.muted
                    font.pixelSize: Theme.typeMeta
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                RowLayout {
                    spacing: Theme.space3
                    Layout.fillWidth: true

                    CheckBox {
                        objectName: "startWithSystem"
                        text: "Start Easelry with Windows"
                        checked: WindowFacade.startWithWindows
                        onToggled: WindowFacade.startWithWindows = checked
                        Accessible.name: text
                        Layout.minimumHeight: Math.max(implicitHeight, 18)
                    }
                    Item { Layout.fillWidth: true }
                }
                CheckBox {
                    objectName: "startMinimized"
                    text: "Start minimized"
                    // Only a program that starts with the system can start minimized;
                    // the choice is kept while it cannot apply.
                    enabled: WindowFacade.startWithWindows
                    checked: WindowFacade.startMinimized
                    onToggled: WindowFacade.startMinimized = checked
                    Accessible.name: text
                    Layout.fillWidth: true
                    Layout.minimumHeight: Math.max(implicitHeight, 18)
                }
                CheckBox {
                    objectName: "removeMatte"
                    text: "Remove matte when displaying artwork"
                    checked: WindowFacade.removeMatte
                    onToggled: WindowFacade.removeMatte = checked
                    Accessible.name: text
                    Layout.fillWidth: true
                    Layout.minimumHeight: Math.max(implicitHeight, 18)
                }

                PlainText {
                    text: "New uploads are always edge to edge. When enabled, displaying existing TV artwork also removes its matte."
                    color: Theme.muted
                    font.pixelSize: Theme.typeMeta
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                InfoRow {
                    label: "Image preparation"
                    value: "3840 x 2160, Fill and center crop, JPEG quality 92"
                }
                InfoRow {
                    objectName: "dataRow"
                    label: "Portable data"
                    value: WindowFacade.dataFolder
                }
                InfoRow {
                    objectName: "collectionsRow"
                    label: "Collections folder"
                    value: WindowFacade.collectionsFolder
                }

                RowLayout {
                    spacing: Theme.space2
                    Layout.fillWidth: true

                    ActionButton {
                        objectName: "saveButton"
                        text: "Save settings"
                        icon: "disk"
                        hint: "Store these preferences"
                        primary: true
                        onClicked: WindowFacade.saveSettings()
                    }
                    ActionButton {
                        objectName: "openFolderButton"
                        text: "Open data folder"
                        icon: "folder-open"
                        hint: "Show the portable data folder in Explorer"
                        onClicked: WindowFacade.openDataFolder()
                    }
                    Item { Layout.fillWidth: true }
                }
                JobStatus {
                    id: jobStatus
                    page: Pages.Settings
                    visible: jobStatus.active
                }
            }
        }
    }
}
