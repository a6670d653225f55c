import QtQuick
import QtQuick.Layouts
import Easelry

// The one place where a page tells of the jobs started on it: the status line in its
// tone, under a failure its cause and how to go on, and the running job's progress.
// A scan's progress (workText, workProgress) stands in for the page's own while it runs.
ColumnLayout {
    id: root

    // The page whose jobs this place shows (Pages.Tv, ...).
    property int page: Pages.Tv
    property string workText: ""
    property real workProgress: 0

    readonly property PageStatus status: WindowFacade.statusOf(root.page)
    readonly property bool scanning: root.workText.length > 0
    readonly property bool failed: !root.scanning && root.status.tone === StatusKind.Failed
    readonly property bool working: root.scanning || root.status.busy
    readonly property real fraction: root.scanning ? root.workProgress : root.status.progress
    // Something to show: nothing before the page's first job.
    readonly property bool active: root.scanning || root.status.text.length > 0
    // Work under way or a failure: what a page that shows no outcomes shows.
    readonly property bool pressing: root.working || root.failed

    spacing: 0
    Layout.fillWidth: true

    StatusBanner {
        objectName: "jobStatusLine"
        text: root.scanning ? root.workText : root.status.text.length > 0 ? root.status.text : "Ready"
        tone: root.scanning ? StatusKind.Working : root.status.tone
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    PlainText {
        objectName: "jobStatusCause"
        visible: root.failed && text.length > 0 && text !== root.status.text
        text: root.status.cause
        color: Theme.error
        font.pixelSize: Theme.typeMeta
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.leftMargin: 8 + Theme.space3
        Layout.bottomMargin: Theme.space2
    }
    PlainText {
        objectName: "jobStatusAdvice"
        visible: root.failed && text.length > 0
        text: root.status.advice
        color: Theme.ink
        font.pixelSize: Theme.typeMeta
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.leftMargin: 8 + Theme.space3
        Layout.bottomMargin: Theme.space2
    }
    // Kept in the layout while hidden, so the place does not change height as jobs start and end.
    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: 3

        Rectangle {
            anchors.fill: parent
            visible: root.working && root.fraction > 0
            color: Theme.divider
            Accessible.role: Accessible.ProgressBar
            Accessible.name: root.scanning ? "Indexing progress" : "Job progress"
            Rectangle {
                width: parent.width * Math.min(1, root.fraction)
                height: parent.height
                color: Theme.accent
            }
        }
        Loader {
            anchors.fill: parent
            active: root.working && root.fraction <= 0
            sourceComponent: busyBar
        }
        Component {
            id: busyBar
            BusyBar {}
        }
    }
}
