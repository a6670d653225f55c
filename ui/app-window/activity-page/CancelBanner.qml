import QtQuick
import Easelry

// "Cancel after current item", shown at the end of the Activity page's tool row while
// a batch of two or more items runs: the batch stops once the item in progress is done.
ActionButton {
    text: "Cancel after current item"
    icon: "stop"
    hint: "Stop once the current item finishes"
    danger: true
    onClicked: WindowFacade.cancelAfterCurrentItem()
}
