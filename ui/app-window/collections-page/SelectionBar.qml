import QtQuick
import QtQuick.Layouts
import Easelry

// The actions on the selected images, in the import commands' place while any image
// is selected: clear, remove, move to another collection, upload, and upload with the
// first one shown on the TV.
RowLayout {
    id: root

    spacing: Theme.space1

    ActionButton {
        icon: "close"
        hint: "Clear the selection"
        enabled: !WindowFacade.busy
        onClicked: WindowFacade.setAllImagesSelected(false)
    }
    PlainText {
        text: WindowFacade.selectedImageCount + " SELECTED"
        color: Theme.accent
        font.family: Theme.fontMono
        font.pixelSize: Theme.typeMeta
        font.letterSpacing: 0.8
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.fillHeight: true
    }
    ActionButton {
        icon: "trash"
        hint: "Remove the selected images from the library"
        danger: true
        enabled: !WindowFacade.busy
        onClicked: WindowFacade.removeImages()
    }
    // The popup opens under this holder, aligned with the button.
    Item {
        id: moveToHolder
        implicitWidth: moveToButton.implicitWidth
        implicitHeight: Theme.controlHeight
        Layout.minimumWidth: implicitWidth
        Layout.maximumWidth: implicitWidth

        ActionButton {
            id: moveToButton
            objectName: "moveToButton"
            anchors.fill: parent
            text: "Move to"
            icon: "move-to"
            hint: "Move the selected images to another collection"
            enabled: WindowFacade.collections.count > 1 && !WindowFacade.busy
            onClicked: {
                moveToPopup.close()
                moveToPopup.openBelow()
            }
        }
        MoveToPopup {
            id: moveToPopup
        }
    }
    ActionButton {
        text: "Upload"
        icon: "upload-tray"
        hint: "Upload the selected images to the TV without changing what is shown"
        enabled: WindowFacade.tvConnected && !WindowFacade.busy
        onClicked: WindowFacade.uploadSelected(false)
    }
    ActionButton {
        text: "Show on TV"
        icon: "show-on-tv"
        hint: "Upload the selected images and show the last one on the TV"
        primary: true
        enabled: WindowFacade.tvConnected && !WindowFacade.busy
        onClicked: WindowFacade.uploadSelected(true)
    }
}
