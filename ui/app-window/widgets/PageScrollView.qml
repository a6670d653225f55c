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

    // The content wraps to the width it has (text that fills it), so that beside the
    // vertical bar it may be taller than without it.
    property bool wrapsToWidth: false
    readonly property bool verticalShows: ScrollBar.vertical.policy === ScrollBar.AlwaysOn
    // The content's height as it lies with no vertical bar beside it.
    readonly property real wholeContentHeight: verticalShows && wrapsToWidth ? measuredHeight : contentHeight

    readonly property bool fitsWhole: contentWidth <= width - leftPadding && wholeContentHeight <= height - topPadding
    readonly property bool verticalNeeded: !fitsWhole && wholeContentHeight > availableHeight
    readonly property bool horizontalNeeded: !fitsWhole && contentWidth > availableWidth

    // While the bar shows, wrapping content is laid out for a moment as it lies without
    // it (`trying`), settled, measured and put back, all before the next frame.
    property real measuredHeight: 0
    property bool trying: false
    property bool measuring: false

    function settle(item) {
        for (let i = 0; i < item.children.length; ++i) settle(item.children[i])
        item.ensurePolished()
    }
    function measure() {
        if (!wrapsToWidth || !verticalShows || measuring) return
        const flick = contentItem as Flickable
        // The shorter content of the trial would pull a reader at the end back.
        const x = flick.contentX
        const y = flick.contentY
        measuring = true
        trying = true
        settle(flick)
        const height = contentHeight
        trying = false
        settle(flick)
        flick.contentX = x
        flick.contentY = y
        measuring = false
        measuredHeight = height
    }
    function remeasure() {
        if (measuring) return
        // Without the bar the content lies as measured.
        if (!verticalShows) measuredHeight = contentHeight
        else if (wrapsToWidth) measureSoon.start()
    }
    // Once the change under way has settled; changes that come together are measured once.
    Timer {
        id: measureSoon
        interval: 0
        onTriggered: root.measure()
    }
    onWidthChanged: remeasure()
    onHeightChanged: remeasure()
    onContentHeightChanged: remeasure()
    onVerticalShowsChanged: remeasure()

    FocusInView {
        flickable: root.contentItem as Flickable
    }

    rightPadding: verticalShows && !trying ? ScrollBar.vertical.width : 0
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
