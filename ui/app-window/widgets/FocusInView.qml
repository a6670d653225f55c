import QtQuick
import Easelry

// Scrolls a flickable so that the control Tab or Backtab gives the focus to, when it
// lies in the flickable's content, stands whole in view, with room for its focus ring.
// A click gives the focus where the user can already see it: the view stays put, so the
// control does not move from under the pointer.
QtObject {
    id: root

    property Flickable flickable
    readonly property Item focused: flickable !== null ? flickable.Window.activeFocusItem : null

    function reveal(item: Item) {
        const flick = root.flickable
        if (flick === null) return
        let inside = false
        for (let at = item.parent; at !== null && !inside; at = at.parent) inside = at === flick.contentItem
        if (!inside) return
        const control = root.controlOf(item)
        if (control === null || (control.focusReason !== Qt.TabFocusReason && control.focusReason !== Qt.BacktabFocusReason))
            return
        const target = control as Item
        const room = Theme.space2
        const box = target.mapToItem(flick.contentItem, -room, -room, target.width + 2 * room, target.height + 2 * room)
        flick.contentY = root.within(flick.contentY, box.y, box.height, flick.height, flick.originY, flick.contentHeight)
        flick.contentX = root.within(flick.contentX, box.x, box.width, flick.width, flick.originX, flick.contentWidth)
    }
    // The control that has the focus, which knows why it has it: a control's editor (a
    // spin box's text) has the focus for its control. Null for anything else.
    function controlOf(item: var): var {
        if (item.focusReason !== undefined) return item
        const up = item.parent
        return up !== null && up.focusReason !== undefined && up.contentItem === item ? up : null
    }
    // The least scroll that shows [start, start + size) in a view of `view` from `at`,
    // within the content's bounds. Something larger than the view (a log that scrolls
    // itself) stays where it is while part of it shows, and shows its start otherwise.
    function within(at: real, start: real, size: real, view: real, origin: real, content: real): real {
        let to = at
        if (size > view) {
            if (start < at + view && start + size > at) return at
            to = start
        } else if (start + size > at + view) {
            to = start + size - view
        } else if (start < at) {
            to = start
        }
        return Math.max(origin, Math.min(to, origin + content - view))
    }

    // Once the focus change is complete: a control learns why it has the focus after
    // the window names it.
    readonly property Timer soon: Timer {
        interval: 0
        onTriggered: if (root.focused !== null) root.reveal(root.focused)
    }
    onFocusedChanged: soon.restart()
}
