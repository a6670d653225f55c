import QtQuick
import QtQuick.Layouts
import Easelry

// TYPOGRAPHY: the type scale, one line per step; none of them wraps.
SpecSection {
    title: "TYPOGRAPHY"

    PlainText {
        text: "Display / 36"
        font.pixelSize: Theme.typeDisplay
        font.weight: Font.DemiBold
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
    PlainText {
        text: "Section heading / 18"
        font.pixelSize: Theme.typeHeading
        font.weight: Font.DemiBold
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
    PlainText {
        text: "Body copy is set in IBM Plex Sans at 16 pixels."
        font.pixelSize: Theme.typeBody
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
    PlainText {
        text: "METADATA  ·  IBM PLEX MONO  ·  13"
        color: Theme.muted
        font.family: Theme.fontMono
        font.pixelSize: Theme.typeMeta
        font.letterSpacing: 0.6
        Layout.fillWidth: true
        Layout.minimumWidth: implicitWidth
    }
}
