import QtQuick
import QtQuick.Layouts
import Easelry

// One artwork of the television: its thumbnail (or "Loading..." / "Unavailable"),
// its content id and matte, and marks for the artwork displayed now and for
// Easelry's own uploads. A click selects it; the selected tile takes the selection
// tint and an accent border.
Rectangle {
    id: root

    required property string contentId
    required property string matteLabel
    required property string status
    required property string thumbnail
    required property int artworkIndex
    required property bool displayedNow
    required property bool owned

    readonly property bool selected: WindowFacade.selectedArtworkId === contentId
    readonly property bool hovered: touch.containsMouse

    implicitHeight: picture.height + texts.implicitHeight + 2 * Theme.space3 + 2
    height: implicitHeight
    color: selected ? Theme.signalTint : hovered ? Theme.hover : Theme.surface
    border.width: 1
    border.color: selected ? Theme.accent : hovered ? Theme.muted : Theme.divider
    Accessible.role: Accessible.Button
    Accessible.name: contentId
    Accessible.onPressAction: WindowFacade.selectTvArtwork(artworkIndex)

    Behavior on color {
        ColorAnimation {
            duration: Theme.motionFast
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOut
        }
    }

    // The television's pictures are 16:9.
    Rectangle {
        id: picture
        x: 1
        y: 1
        width: root.width - 2
        height: Math.round(width * 9 / 16)
        color: Theme.inset
        clip: true

        Image {
            id: image
            anchors.fill: parent
            source: root.thumbnail
            sourceSize.width: Math.ceil(width)
            fillMode: Image.PreserveAspectFit
            asynchronous: true
            visible: status === Image.Ready
        }
        PlainText {
            anchors.centerIn: parent
            visible: !image.visible
            // The row's status until the picture is there; a cached file that does not
            // decode shows as unavailable.
            text: root.status !== "" ? root.status : image.status === Image.Error ? "Unavailable" : "Loading..."
            color: Theme.muted
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            Accessible.role: Accessible.StaticText
            Accessible.name: root.contentId + " " + text
        }
    }

    ColumnLayout {
        id: texts
        x: Theme.space3
        y: picture.y + picture.height + Theme.space3
        width: root.width - 2 * Theme.space3
        spacing: Theme.space1

        PlainText {
            text: root.contentId
            font.family: Theme.fontMono
            font.pixelSize: Theme.typeMeta
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: Theme.space2
            Layout.fillWidth: true

            PlainText {
                text: root.matteLabel
                color: Theme.muted
                font.pixelSize: Theme.typeMeta
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
                Layout.minimumWidth: 0
            }
            PlainText {
                visible: root.owned
                text: "OWNED"
                color: Theme.muted
                font.family: Theme.fontMono
                font.pixelSize: Theme.typeMeta
                font.letterSpacing: 0.8
                Accessible.role: Accessible.StaticText
                Accessible.name: root.contentId + " owned"
            }
            PlainText {
                visible: root.displayedNow
                text: "ON SCREEN"
                color: Theme.success
                font.family: Theme.fontMono
                font.pixelSize: Theme.typeMeta
                font.letterSpacing: 0.8
                Accessible.role: Accessible.StaticText
                Accessible.name: root.contentId + " on screen"
            }
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: WindowFacade.selectTvArtwork(root.artworkIndex)
    }
}
