import QtQuick
import QtQuick.Controls

// A view that scrolls as a whole (a page, the activity log, the dialog's message).
// Each bar shows for as long as the content does not fit, not only for a while after a
// scroll, as the lists' bars do (ListScrollBar); the content leaves the bars' room
// free, so a bar never covers the edge of a card or a line of text. Content that fits
// the whole view shows no bar: asked only of the room the bars leave, each bar's room
// could keep the other one needed.
ScrollView {
    id: root

    readonly property bool fitsWhole: contentWidth <= width - leftPadding && contentHeight <= height - topPadding
    readonly property bool verticalNeeded: !fitsWhole && contentHeight > availableHeight
    readonly property bool horizontalNeeded: !fitsWhole && contentWidth > availableWidth

    rightPadding: ScrollBar.vertical.policy === ScrollBar.AlwaysOn ? ScrollBar.vertical.width : 0
    bottomPadding: ScrollBar.horizontal.policy === ScrollBar.AlwaysOn ? ScrollBar.horizontal.height : 0

    // Set once the change that asks for them has settled: content that fills the room
    // the bars leave changes with them, and the rule reads it again.
    Binding {
        target: root.ScrollBar.vertical
        property: "policy"
        value: root.verticalNeeded ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        delayed: true
    }
    Binding {
        target: root.ScrollBar.horizontal
        property: "policy"
        value: root.horizontalNeeded ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        delayed: true
    }
}
