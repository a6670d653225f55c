import QtQuick
import QtQuick.Controls
import Easelry

// The maintenance button's menu: 260 x 84, 36 px below the button's top-left corner,
// with "Delete duplicates" and "Set every artwork to no matte". A choice goes to the
// window and closes the menu; a press outside or Escape closes it without one. A
// closed menu is destroyed; the page builds a new one each time.
Popup {
    id: root

    x: 0
    y: 36
    width: 260
    height: 84
    padding: 0
    modal: false
    dim: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    enter: null
    exit: null
    onClosed: destroy()

    background: Rectangle {
        color: Theme.surface
        border.width: 1
        border.color: Theme.muted
    }

    contentItem: Item {
        MaintenanceEntry {
            x: Theme.space2
            y: Theme.space3
            width: root.width - 16
            text: "Delete duplicates"
            onChosen: {
                WindowFacade.deleteDuplicates()
                root.close()
            }
        }
        MaintenanceEntry {
            x: Theme.space2
            y: Theme.space3 + 34
            width: root.width - 16
            text: "Set every artwork to no matte"
            onChosen: {
                WindowFacade.removeMattes()
                root.close()
            }
        }
    }
}
