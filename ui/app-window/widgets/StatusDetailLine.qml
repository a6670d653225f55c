import QtQuick
import QtQuick.Layouts
import Easelry

// A line under JobStatus's status line (a failure's cause, how to go on, another page's
// work): meta size, under the status text, `lineHeight` high whatever it holds, and cut
// to its width.
CutLine {
    required property real lineHeight

    font.pixelSize: Theme.typeMeta
    Layout.preferredHeight: lineHeight
    Layout.fillWidth: true
    Layout.minimumWidth: 0
    Layout.leftMargin: 8 + Theme.space3
    Layout.bottomMargin: Theme.space2
}
