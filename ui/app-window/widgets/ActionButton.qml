import QtQuick
import QtQuick.Layouts
import Easelry

// The program's one button: a 32 px high bordered body with an icon and, while it has
// a text, a label; icon-only buttons are 32 x 32. Every labelled and icon-only button
// of the pages is one of these.
//
// Properties:
//   text     (string) the label; empty makes the button icon-only (18 px icon, 32 x 32)
//   icon     (string) icon name in icons/ (see Icon); 16 px with a label, 18 px without
//   hint     (string) hover hint, shown 400 ms after the pointer rests on the button;
//            empty: no hint
//   primary  (bool)   the filled look: accent fill, white content, no hover look
//   danger   (bool)   a secondary button whose content turns `Theme.error` on hover
//   accent   (color)  the primary fill and border, default Theme.accent (the dialog's
//                     caution confirm uses Theme.error)
//   enabled  (bool)   Item's own; a disabled button is transparent with a faint border
//                     and content, takes no pointer input and raises nothing
//   iconSize (real)   derived from the text; may be overridden
//   hovered, pressed (bool, read-only) the pointer state
//   foreground (color, read-only) the colour of the icon and label
// Signal:
//   clicked() after the hint has been withdrawn
// Accessible.name is the text, or the hint for an icon-only button; tests find it so.
// The width is the label's width rounded up plus 48 px (32 without a label); a
// layout may give it another width, the content stays centred.
Item {
    id: root

    property string text
    property string icon
    property string hint
    property bool primary: false
    property bool danger: false
    property color accent: Theme.accent
    property real iconSize: hasText ? Theme.iconSize : Theme.iconSizeLarge

    readonly property bool hasText: text.length > 0
    readonly property alias hovered: touch.containsMouse
    readonly property alias pressed: touch.pressed
    readonly property color foreground: !enabled ? Theme.mutedFaded
        : primary ? "#ffffff"
        : hovered ? (danger ? Theme.error : Theme.ink)
        : Theme.muted

    signal clicked()

    implicitWidth: hasText ? Theme.space3 + Theme.iconSize + Theme.space2 + Math.ceil(label.implicitWidth)
        + Theme.space3 : Theme.controlHeight
    implicitHeight: Theme.controlHeight
    Layout.minimumWidth: implicitWidth
    Layout.preferredHeight: Theme.controlHeight
    Layout.maximumHeight: Theme.controlHeight

    Accessible.role: Accessible.Button
    Accessible.name: hasText ? text : hint
    Accessible.description: hint
    Accessible.onPressAction: if (enabled) activate()

    // Where the pointer was (window coordinates) when a click or disabling withdrew the
    // hint; null while the hint may show. Re-enabling the button, or closing the dialog
    // its click opened, under a pointer at rest reports it as entering: the hint comes
    // back only after it has left and come over the button again.
    property var hintWithdrawnAt: null

    function pointerInWindow() {
        return touch.mapToItem(null, touch.mouseX, touch.mouseY)
    }
    function atWithdrawnPoint(at) {
        const withdrawn = hintWithdrawnAt
        return withdrawn !== null && Math.abs(at.x - withdrawn.x) < 0.5 && Math.abs(at.y - withdrawn.y) < 0.5
    }
    function activate() {
        hintWithdrawnAt = pointerInWindow()
        HintState.hide(root.hint)
        root.clicked()
    }

    // With the keyboard focus (a dialog's Tab chain) a ring shows it, and Space, Return
    // and Enter press it: the keys stop here, so nothing around it answers for them.
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
        event.accepted = true
        if (enabled) activate()
    }

    onEnabledChanged: if (!enabled) HintState.hide(root.hint)
    onVisibleChanged: if (!visible) HintState.hide(root.hint)
    Component.onDestruction: HintState.hide(root.hint)

    Rectangle {
        id: body
        anchors.fill: parent
        border.width: 1
        color: !root.enabled ? "transparent"
            : root.primary ? (root.pressed ? Qt.darker(root.accent, 1.25) : root.accent)
            : root.pressed ? Theme.signalTint
            : root.hovered ? Theme.hover
            : Theme.surface
        border.color: !root.enabled ? Theme.dividerFaded
            : root.primary ? root.accent
            : root.hovered ? Theme.muted
            : Theme.divider

        Behavior on color {
            ColorAnimation {
                duration: Theme.motionFast
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeOut
            }
        }
        Behavior on border.color {
            ColorAnimation {
                duration: Theme.motionFast
                easing.type: Easing.Bezier
                easing.bezierCurve: Theme.easeOut
            }
        }
    }

    Item {
        id: content
        readonly property real contentWidth: root.iconSize
            + (root.hasText ? Theme.space2 + Math.ceil(label.implicitWidth) : 0)
        x: Math.round((root.width - contentWidth) / 2)
        width: contentWidth
        height: root.height

        Icon {
            id: glyph
            y: (root.height - height) / 2
            size: root.iconSize
            name: root.icon
            color: root.foreground
        }
        PlainText {
            id: label
            visible: root.hasText
            x: root.iconSize + Theme.space2
            height: root.height
            text: root.text
            color: root.foreground
            font.pixelSize: Theme.typeMeta
            font.weight: Font.Medium
            verticalAlignment: Text.AlignVCenter
        }
    }

    FocusRing {
        visible: root.activeFocus
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: true
        cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onContainsMouseChanged: {
            const at = root.pointerInWindow()
            if (containsMouse) {
                if (root.atWithdrawnPoint(at)) return
                root.hintWithdrawnAt = null
                const corner = root.mapToItem(null, 0, 0)
                HintState.show(root.hint, corner.x, corner.y + Theme.controlHeight)
            } else {
                // Disabled under the pointer, or covered by a layer that takes the hover
                // (the scrim of the dialog the click opened) with the pointer still where
                // the hint was withdrawn: the pointer has not left.
                root.hintWithdrawnAt = !root.enabled || root.atWithdrawnPoint(at) ? at : null
                HintState.hide(root.hint)
            }
        }
        onClicked: root.activate()
    }
}
