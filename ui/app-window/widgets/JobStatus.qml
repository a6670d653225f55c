import QtQuick
import QtQuick.Layouts
import Easelry

// The one place where a page tells of the jobs started on it: the status line in its
// tone, under a failure its cause and how to go on, and the running job's progress.
// Each line is cut to its width; the whole text is a hint away and can be selected.
// A scan's progress (workText, workProgress) stands in for the page's own while it runs.
// A page whose controls the window's work greys shows that work too, whichever page
// started it: its bar, and a muted line naming it under the page's own outcome (or in
// the status line itself while the page has nothing of its own to show). Under a
// failure of the page that line takes the place of the advice, whose commands the work
// greys meanwhile: the place never holds more than two lines under the status line.
ColumnLayout {
    id: root

    // The page whose jobs this place shows (Pages.Tv, ...).
    property int page: Pages.Tv
    property string workText: ""
    property real workProgress: 0
    // The window's work greys this page's controls.
    property bool followsWork: false
    // False for a page that shows its own status only while its job runs, after a
    // failure and for a notable outcome (an upload's or an import's counts); it says
    // "Ready" otherwise.
    property bool showsOutcomes: true
    // Keep the room of the cause and advice lines while they do not show, so that a
    // failure, or another page's work, moves nothing below the place (a page whose grid,
    // cards or list lie under it).
    property bool keepsFailureRoom: false

    readonly property PageStatus status: WindowFacade.statusOf(root.page)
    readonly property bool scanning: root.workText.length > 0
    readonly property bool failed: !root.scanning && root.status.tone === StatusKind.Failed
    readonly property bool ownWork: root.scanning || root.status.busy
    // Another page's work runs.
    readonly property bool otherWork: root.followsWork && WindowFacade.busy && !root.ownWork
    readonly property bool working: root.ownWork || root.otherWork
    readonly property real fraction: root.scanning ? root.workProgress
        : root.status.busy ? root.status.progress : WindowFacade.progress
    // What the page has of its own to show: nothing before its first job.
    readonly property bool ownNews: root.showsOutcomes ? root.scanning || root.status.text.length > 0
        : root.ownWork || root.failed || (!root.scanning && root.status.notable)
    // Something to show.
    readonly property bool active: root.ownNews || root.otherWork
    // With nothing of its own to show, the status line names the other page's work.
    readonly property bool workInStatusLine: root.otherWork && !root.ownNews

    readonly property bool causeShows: root.failed && root.status.cause.length > 0
        && root.status.cause !== root.status.text
    readonly property bool workLineShows: root.otherWork && !root.workInStatusLine
    readonly property bool adviceShows: root.failed && root.status.advice.length > 0 && !root.workLineShows

    spacing: 0
    Layout.fillWidth: true

    FontMetrics {
        id: lineMetrics
        font.pixelSize: Theme.typeMeta
    }

    StatusBanner {
        objectName: "jobStatusLine"
        text: root.scanning ? root.workText : root.workInStatusLine ? WindowFacade.statusText
            : root.ownNews && root.status.text.length > 0 ? root.status.text : "Ready"
        tone: root.scanning || root.workInStatusLine ? StatusKind.Working
            : root.ownNews ? root.status.tone : StatusKind.Idle
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    StatusDetailLine {
        objectName: "jobStatusCause"
        visible: root.causeShows
        text: root.causeShows ? root.status.cause : ""
        color: Theme.error
        lineHeight: lineMetrics.height
    }
    StatusDetailLine {
        objectName: "jobStatusAdvice"
        visible: root.adviceShows
        text: root.adviceShows ? root.status.advice : ""
        color: Theme.ink
        lineHeight: lineMetrics.height
    }
    StatusDetailLine {
        objectName: "jobStatusWork"
        visible: root.workLineShows
        text: WindowFacade.statusText
        color: Theme.muted
        lineHeight: lineMetrics.height
    }
    // The room of the two lines that do not show.
    Item {
        readonly property int unused: root.keepsFailureRoom
            ? 2 - (root.causeShows ? 1 : 0) - (root.adviceShows ? 1 : 0) - (root.workLineShows ? 1 : 0) : 0
        visible: unused > 0
        Layout.fillWidth: true
        Layout.preferredHeight: unused * (lineMetrics.height + Theme.space2)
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
