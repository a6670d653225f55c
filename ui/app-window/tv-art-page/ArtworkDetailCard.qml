import QtQuick
import QtQuick.Layouts
import Easelry

// The actions on the selected artwork, at the right end of the selection line (whose
// text names the artwork): show it on the television, or delete it after a
// confirmation. Both go to the window; the shell does the work.
RowLayout {
    spacing: Theme.space2

    ActionButton {
        text: "Show on TV"
        icon: "show-on-tv"
        hint: "Show the selected artwork on the TV now"
        enabled: !WindowFacade.busy
        onClicked: WindowFacade.displayArtwork()
    }
    ActionButton {
        icon: "trash"
        hint: "Delete the selected artwork from the TV"
        danger: true
        enabled: !WindowFacade.busy
        onClicked: WindowFacade.deleteTvArtwork()
    }
}
