import QtQuick
import Easelry

// One line of plain text, cut with an ellipsis when it does not fit, whose whole text
// stays reachable without moving anything: while it is cut, the pointer resting on it
// shows the whole text as the hover hint, and the text can be selected with the mouse
// (the selection runs on past the cut) and copied with the keys.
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
        visible: !field.activeFocus
    }
    // Over the cut text, drawn only while it holds the focus a press gave it.
    TextInput {
        id: field
        anchors.fill: parent
        text: root.text
        font: shown.font
        color: root.color
        verticalAlignment: shown.verticalAlignment
        readOnly: true
        selectByMouse: true
        clip: true
        opacity: activeFocus ? 1 : 0
        selectionColor: Theme.accent
        selectedTextColor: "#ffffff"
        Accessible.ignored: true
        onActiveFocusChanged: {
            if (activeFocus) return
            deselect()
            ensureVisible(0)
        }
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.IBeamCursor
        onHoveredChanged: root.updateHint()
    }
}
