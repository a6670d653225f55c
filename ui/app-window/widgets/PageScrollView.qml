import QtQuick
import QtQuick.Controls

// A page that scrolls as a whole. Each bar shows for as long as the content does not
// fit, not only for a while after a scroll, as the lists' bars do (ListScrollBar); the
// content leaves the bars' room free, so a bar never covers the edge of a card.
ScrollView {
    ScrollBar.vertical.policy: contentHeight > availableHeight ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    ScrollBar.horizontal.policy: contentWidth > availableWidth ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    rightPadding: ScrollBar.vertical.policy === ScrollBar.AlwaysOn ? ScrollBar.vertical.width : 0
    bottomPadding: ScrollBar.horizontal.policy === ScrollBar.AlwaysOn ? ScrollBar.horizontal.height : 0
}
