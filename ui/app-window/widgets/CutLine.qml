import QtQuick
import Easelry

// One line of plain text, cut with an ellipsis when it does not fit, whose whole text
// stays reachable without moving anything: while it is cut, the pointer resting on it
// shows the whole text as the hover hint, and the text can be selected with the mouse
// (the selection runs on past the cut) and copied with the keys. Once nothing is
// selected, or a press lands anywhere else, the line shows from its start again, as
// does a new text.
Item {
    id: root

    property string text
    property color color: Theme.ink
    property alias font: shown.font
    property alias verticalAlignment: shown.verticalAlignment
    readonly property alias truncated: shown.truncated
    readonly property alias elide: shown.elide
    readonly property alias lineCount: shown.lineCount
    // The text as selected: on press the line turns into an editor that only reads.
    readonly property alias selectedText: field.selectedText

    implicitWidth: shown.implicitWidth
    implicitHeight: shown.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    // The text of the hint now shown, so a change of the text withdraws the old one;
    // a line that is hidden (itself or a parent) shows none.
    property string hinted: ""
    function updateHint() {
        if (hinted !== "" && (hinted !== text || !root.visible || !hover.hovered || !shown.truncated)) {
            HintState.hide(hinted)
            hinted = ""
        }
        if (hinted === "" && root.visible && hover.hovered && shown.truncated && text !== "") {
            hinted = text
            const corner = root.mapToItem(null, 0, 0)
            HintState.show(text, corner.x, corner.y + root.height)
        }
    }
    onTextChanged: updateHint()
    onTruncatedChanged: updateHint()
    onVisibleChanged: updateHint()
    Component.onDestruction: if (hinted !== "") HintState.hide(hinted)

    PlainText {
        id: shown
        anchors.fill: parent
        text: root.text
        color: root.color
        elide: Text.ElideRight
        maximumLineCount: 1
        visible: !field.selecting
    }
    // Over the cut text, drawn while the focus a press gave it holds a selection or the
    // press goes on.
    TextInput {
        id: field

        readonly property bool selecting: activeFocus && (press.active || selectedText !== "")

        // Back at the start, where the cut text begins.
        function rewind() {
            deselect()
            cursorPosition = 0
            ensureVisible(0)
        }

        anchors.fill: parent
        text: root.text
        font: shown.font
        color: root.color
        verticalAlignment: shown.verticalAlignment
        readOnly: true
        selectByMouse: true
        clip: true
        opacity: selecting ? 1 : 0
        selectionColor: Theme.accent
        selectedTextColor: "#ffffff"
        Accessible.ignored: true
        onSelectingChanged: if (!selecting) rewind()
        // A new text puts the cursor at its end, where the next press would start.
        onTextChanged: rewind()

        // Only watches whether the press goes on; the field selects as ever.
        PointHandler {
            id: press
        }
    }
    // While the line holds the focus, a press anywhere else in the window takes it
    // away; the press goes on to whatever lies under it.
    Item {
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.fill: parent
        z: 1000000
        visible: field.activeFocus

        PointHandler {
            onActiveChanged: {
                if (!active) return
                const at = root.mapFromItem(null, point.scenePressPosition.x, point.scenePressPosition.y)
                if (!root.contains(at)) field.focus = false
            }
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.IBeamCursor
        onHoveredChanged: root.updateHint()
    }
}
