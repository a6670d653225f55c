import QtQuick
import QtQuick.Controls

// A view that scrolls as a whole (a page, the activity log, the dialog's message).
// Each bar shows for as long as the content does not fit, not only for a while after a
// scroll, as the lists' bars do (ListScrollBar); the content leaves the bars' room
// free, so a bar never covers the edge of a card or a line of text. Content that fits
// the whole view shows no bar: asked only of the room the bars leave, each bar's room
// could keep the other one needed. The vertical bar is decided from the content as it
// lies without it: content that wraps to the room it has grows in the narrower room
// beside the bar, and would keep the bar it needs only there.
ScrollView {
    id: root

    // The content's width where no vertical bar shows.
    readonly property real wholeWidth: width - leftPadding
    // The content's height laid out at `wholeWidth`. Content whose height follows its
    // width gives it from a copy laid out there; for other content it is its height.
    property real wholeContentHeight: contentHeight

    readonly property bool fitsWhole: contentWidth <= wholeWidth && wholeContentHeight <= height - topPadding
    readonly property bool verticalNeeded: !fitsWhole && wholeContentHeight > availableHeight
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
