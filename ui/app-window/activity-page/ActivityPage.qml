import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 05, "Activity": the whole activity log, read-only and selectable, with Copy
// all; while a job runs its progress and status, and during a batch the cancel banner.
ColumnLayout {
    id: root

    readonly property bool hasLog: WindowFacade.activityLog.length > 0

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

    ScrollView {
        id: logScroll
        objectName: "logScroll"
        Layout.fillWidth: true
        Layout.fillHeight: true

        readonly property Flickable flick: contentItem as Flickable
        readonly property Item horizontalBar: ScrollBar.horizontal
        readonly property bool atEnd: flick.contentY + flick.height >= flick.contentHeight - 2

        function showEnd() {
            flick.contentY = Math.max(0, flick.contentHeight - flick.height)
        }

        TextArea {
            id: logView
            objectName: "logView"
            // Set here and on each change below, never by a binding.
            Component.onCompleted: {
                text = WindowFacade.activityLog
                logScroll.showEnd()
            }
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            font.pixelSize: Theme.typeMeta
            // The horizontal bar lies over the bottom of the text: room for it below the last line.
            bottomPadding: topPadding + (logScroll.horizontalBar.visible ? logScroll.horizontalBar.height : 0)
            placeholderText: "No activity yet"
            Accessible.name: "Activity log"
        }

        // Replacing the text puts the caret, and with it the view, back at the top: a
        // reader at the end follows the new lines, one who scrolled up stays there.
        Connections {
            target: WindowFacade
            function onActivityLogChanged() {
                const flick = logScroll.flick
                const following = logScroll.atEnd
                const x = flick.contentX
                const y = flick.contentY
                logView.text = WindowFacade.activityLog
                flick.contentX = x
                if (following) logScroll.showEnd()
                else flick.contentY = y
            }
        }
    }
}
