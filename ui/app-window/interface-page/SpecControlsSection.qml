import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// CONTROLS: the program's action button in each of its looks (primary, secondary,
// danger, disabled; with a label and icon-only), the ready-made text field and check
// box, and the status banner in its done and failed tones. They are the real widgets;
// nothing listens to them, so using them changes nothing but their own state.
SpecSection {
    title: "CONTROLS"

    RowLayout {
        objectName: "SpecControlsRow"
        spacing: Theme.space3
        Layout.fillWidth: true

        ActionButton {
            objectName: "SpecSample01"
            text: "Default action"
            icon: "disk"
            hint: "Primary action"
            primary: true
            Layout.alignment: Qt.AlignTop
        }
        ActionButton {
            objectName: "SpecSample02"
            text: "Secondary"
            icon: "disk"
            hint: "Secondary action"
            Layout.alignment: Qt.AlignTop
        }
        ActionButton {
            objectName: "SpecSample03"
            text: "Unavailable"
            icon: "disk"
            enabled: false
            Layout.alignment: Qt.AlignTop
        }
        TextField {
            objectName: "SpecTextField"
            text: "192.168.1.80"
            Layout.minimumWidth: 210
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        CheckBox {
            objectName: "SpecCheckBox"
            text: "Selected"
            checked: true
            Layout.fillHeight: true
        }
        Item {
            objectName: "SpecControlsRowFiller"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    SpecSampleGroup {
        objectName: "SpecSampleGroup1"
        rule: true

        ActionButton {
            objectName: "SpecSample04"
            icon: "add-images"
            hint: "Add images"
            primary: true
        }
        ActionButton {
            objectName: "SpecSample05"
            icon: "import-folder"
            hint: "Import folder"
        }
        ActionButton {
            objectName: "SpecSample06"
            icon: "rescan"
            hint: "Rescan"
        }
        VerticalDivider {
            objectName: "SpecSampleDivider"
        }
        ActionButton {
            objectName: "SpecSample07"
            icon: "remove-images"
            hint: "Remove images"
            danger: true
        }
        ActionButton {
            objectName: "SpecSample08"
            icon: "move-to"
            hint: "Move to collection"
        }
        ActionButton {
            objectName: "SpecSample09"
            icon: "trash"
            hint: "Delete"
            danger: true
        }
        ActionButton {
            objectName: "SpecSample10"
            icon: "pencil"
            hint: "Disabled"
            enabled: false
        }
        PlainText {
            objectName: "SpecSelectionCount"
            text: "0 SELECTED"
            color: Theme.muted
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            font.letterSpacing: 0.8
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    SpecSampleGroup {
        objectName: "SpecSampleGroup2"

        Repeater {
            model: [
                ["SpecSample14", "upload-tray", "Upload"],
                ["SpecSample15", "show-on-tv", "Upload and display"],
                ["SpecSample16", "sync-missing", "Sync missing"],
                ["SpecSample17", "mirror", "Mirror folder"],
                ["SpecSample18", "duplicates", "Delete duplicates"],
                ["SpecSample19", "download", "No matte"],
                ["SpecSample20", "signal", "Find TV"],
                ["SpecSample21", "plug", "Connect"],
                ["SpecSample22", "picture", "Enter Art Mode"],
                ["SpecSample23", "picture-off", "Exit Art Mode"],
                ["SpecSample24", "check", "Apply"],
                ["SpecSample25", "list", "Read settings"],
                ["SpecSample26", "play", "Run now"],
                ["SpecSample27", "stop", "Cancel"],
                ["SpecSample28", "copy", "Copy"],
                ["SpecSample29", "folder-open", "Open folder"],
                ["SpecSample30", "plus", "Create"],
                ["SpecSample31", "search", "Search"]
            ]
            delegate: ActionButton {
                required property var modelData
                objectName: modelData[0]
                icon: modelData[1]
                hint: modelData[2]
            }
        }
        Spacer {
            objectName: "SpecSampleGroup2Spacer"
        }
    }

    StatusBanner {
        objectName: "SpecBannerSuccess"
        text: "TV connected"
        tone: StatusKind.Done
    }
    StatusBanner {
        objectName: "SpecBannerError"
        text: "Request failed with a protocol response"
        tone: StatusKind.Failed
    }
}
