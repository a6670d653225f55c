import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 05, "Activity": the whole activity log, read-only and selectable, with Copy
// all; while a job runs its progress and status, and during a batch the cancel banner.
ColumnLayout {
    id: root

    readonly property bool hasLog: WindowFacade.activityLog.length > 0

    // How much of the front of `shown` the log cut when it became `log` by text added at
    // its end (all of it when `log` does not continue it). Only the places that hold the
    // start of `log` are compared.
    function frontCut(shown, log) {
        if (log.length === 0) return shown.length
        const probe = log.slice(0, 64)
        const first = Math.max(0, shown.length - log.length + 1)
        for (let cut = shown.indexOf(probe, first); cut >= 0; cut = shown.indexOf(probe, cut + 1))
            if (log.startsWith(shown.slice(cut))) return cut
        for (let cut = Math.max(first, shown.length - probe.length + 1); cut < shown.length; ++cut)
            if (log.startsWith(shown.slice(cut))) return cut
        return shown.length
    }
    // Selects the whole log in the view and puts it on the clipboard.
    function copyAll() {
        logView.selectAll()
        logView.copy()
    }

    spacing: Theme.space4

    PageHeader {
        number: "05"
        title: "Activity"
        description: "Recent operations and complete protocol errors."
    }

    RowLayout {
        spacing: Theme.space3
        Layout.fillWidth: true
        Layout.minimumHeight: Theme.controlHeight
        Layout.maximumHeight: Theme.controlHeight

        Loader {
            objectName: "busyBar"
            active: WindowFacade.busy
            visible: active
            // The bar and the spacer share the free width equally.
            Layout.preferredWidth: 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 3
            sourceComponent: ProgressBar {
                // Nothing reported yet: the sweep, not an empty or a full bar.
                indeterminate: WindowFacade.progress <= 0
                value: WindowFacade.progress
                Accessible.name: "Progress"
            }
        }
        PlainText {
            objectName: "statusHint"
            text: WindowFacade.busy ? WindowFacade.statusText
                : "Select text directly, or copy the complete activity log."
            color: WindowFacade.busy ? Theme.ink : Theme.muted
            verticalAlignment: Text.AlignVCenter
            Layout.fillHeight: true
            // A screen reader hears the running job.
            Accessible.name: text
        }
        Item {
            Layout.preferredWidth: 0
            Layout.fillWidth: true
        }
        ActionButton {
            objectName: "copyAllButton"
            text: "Copy all"
            icon: "copy"
            hint: "Copy the whole activity log"
            enabled: root.hasLog
            Layout.alignment: Qt.AlignTop
            onClicked: root.copyAll()
        }
        Loader {
            objectName: "cancelBanner"
            active: WindowFacade.batchRunning
            visible: active
            Layout.alignment: Qt.AlignTop
            sourceComponent: CancelBanner {}
        }
    }

    PageScrollView {
        id: logScroll
        objectName: "logScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true

        readonly property Flickable flick: contentItem as Flickable
        readonly property bool atEnd: flick.contentY + flick.height >= flick.contentHeight - 2
        // The reader is at the newest line, as of the last move of the view: the view
        // opens there and keeps to it while the text and the bars settle and new lines
        // come. A move away (the wheel, a bar, the keys, a selection) ends it; coming
        // back to the end starts it again.
        property bool keepsEnd: true
        property bool placing: false

        function place(y) {
            placing = true
            flick.contentY = y
            placing = false
        }
        function showEnd() {
            place(Math.max(0, flick.contentHeight - flick.height))
        }
        // While text is selected the view stays on it.
        function keepToEnd() {
            if (keepsEnd && logView.selectionStart === logView.selectionEnd) showEnd()
        }

        Connections {
            target: logScroll.flick
            function onContentYChanged() {
                if (!logScroll.placing) logScroll.keepsEnd = logScroll.atEnd
            }
            function onContentHeightChanged() { logScroll.keepToEnd() }
            function onHeightChanged() { logScroll.keepToEnd() }
        }

        TextArea {
            id: logView
            objectName: "logView"

            // The caret rests at the start of the last line: the view brings the caret
            // into sight whenever the layout moves it (its padding settling at the
            // start), and there that shows the newest line from its start. Lines added
            // after it leave it where it is.
            function restCaret() {
                cursorPosition = text.lastIndexOf("\n") + 1
            }

            // A page up or down, or to the first or the newest line; Shift keeps the
            // selection's own keys.
            Keys.onPressed: event => {
                if (event.modifiers & Qt.ShiftModifier) return
                const flick = logScroll.flick
                const line = lineCount > 0 ? contentHeight / lineCount : 0
                const page = Math.max(line, flick.height - line)
                const caret = cursorRectangle
                if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                    const step = event.key === Qt.Key_PageUp ? -page : page
                    const last = Math.max(0, flick.contentHeight - flick.height)
                    const top = Math.max(0, Math.min(last, flick.contentY + step))
                    flick.contentY = top
                    // The caret moves as far, kept inside the view; the view shows
                    // the caret's line whole, which may move it by a part of a line.
                    const y = Math.max(top + topPadding,
                                       Math.min(top + flick.height - caret.height - bottomPadding, caret.y + step))
                    cursorPosition = positionAt(caret.x, y + caret.height / 2)
                } else if (event.key === Qt.Key_Home) {
                    cursorPosition = 0
                    flick.contentY = 0
                    flick.contentX = 0
                } else if (event.key === Qt.Key_End) {
                    restCaret()
                    flick.contentX = 0
                    logScroll.showEnd()
                    logScroll.keepsEnd = true
                } else {
                    return
                }
                event.accepted = true
            }

            // Set here and on each change below, never by a binding.
            Component.onCompleted: {
                text = WindowFacade.activityLog
                restCaret()
                logScroll.showEnd()
            }
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            font.pixelSize: Theme.typeMeta
            placeholderText: "No activity yet"
            Accessible.name: "Activity log"
        }

        // A new line is added at the end and what the log cut at its front is removed,
        // so a selection stays on its text. Replacing the text instead would put the
        // caret, and with it the view, back at the top and drop the selection. A reader
        // at the end follows the new lines, unless text is selected; one who scrolled
        // up stays on the same lines.
        Connections {
            target: WindowFacade
            function onActivityLogChanged() {
                const flick = logScroll.flick
                const following = logScroll.keepsEnd && logView.selectionStart === logView.selectionEnd
                const x = flick.contentX
                let y = flick.contentY
                const shown = logView.text
                const log = WindowFacade.activityLog
                const cut = root.frontCut(shown, log)
                if (cut === shown.length) {
                    logView.text = log
                    logView.restCaret()
                } else {
                    const height = flick.contentHeight
                    if (cut > 0) logView.remove(0, cut)
                    y -= height - flick.contentHeight
                    logView.insert(logView.length, log.slice(shown.length - cut))
                }
                flick.contentX = x
                if (following) logScroll.showEnd()
                else logScroll.place(Math.max(0, y))
                logScroll.keepsEnd = logScroll.atEnd
            }
        }
    }
}
