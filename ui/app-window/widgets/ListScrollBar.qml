import QtQuick
import QtQuick.Controls

// The bar of a list that its own wheel handler scrolls: the list never becomes
// active, so the bar shows for as long as the rows do not fit, not only under the
// pointer. Rows leave `reserved` free at their side so that it never covers them.
ScrollBar {
    readonly property real reserved: policy === ScrollBar.AlwaysOn ? width : 0

    policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
}
