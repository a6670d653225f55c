import QtQuick
import QtQuick.Layouts
import Easelry

// The commands above the images while none is selected: copy image files or a whole
// folder tree into the picked collection, and re-read the data folder.
RowLayout {
    id: root

    spacing: Theme.space1

    ActionButton {
        text: "Add images"
        icon: "add-images"
        hint: "Copy image files into the selected collection"
        enabled: WindowFacade.selectedCollection >= 0 && !WindowFacade.busy
        onClicked: WindowFacade.addImages()
    }
    ActionButton {
        text: "Import folder"
        icon: "import-folder"
        hint: "Copy a whole folder tree into the selected collection"
        enabled: WindowFacade.selectedCollection >= 0 && !WindowFacade.busy
        onClicked: WindowFacade.importFolder()
    }
    ActionButton {
        text: "Rescan"
        icon: "rescan"
        hint: "Re-read the portable data folder from disk"
        enabled: !WindowFacade.busy
        onClicked: WindowFacade.rescanLibrary()
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 0
    }
}
