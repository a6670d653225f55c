import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// The band above the images: "Select all" (checked while every listed image is
// selected) and the window's summary line.
Rectangle {
    id: root

    readonly property bool allListedSelected: WindowFacade.images.count > 0
        && WindowFacade.images.selectedCount === WindowFacade.images.count

    implicitHeight: 48
    color: Theme.hover

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.space3
        anchors.rightMargin: Theme.space3
        spacing: Theme.space2

        CheckBox {
            id: selectAll
            text: "Select all"
            checked: root.allListedSelected
            Accessible.name: text
            // The box shows the rule, never the click alone: the window answers.
            onToggled: {
                WindowFacade.setAllImagesSelected(checked)
                checked = Qt.binding(() => root.allListedSelected)
            }
            Layout.alignment: Qt.AlignVCenter
        }
        PlainText {
            text: WindowFacade.imageSummary
            color: Theme.muted
            font.pixelSize: Theme.typeMeta
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.fillHeight: true
        }
    }
    Rectangle {
        y: 47
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
