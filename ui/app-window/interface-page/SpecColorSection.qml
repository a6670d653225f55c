import QtQuick
import QtQuick.Layouts
import Easelry

// COLOR: the four base colours of the look, in the colours the window draws with now.
SpecSection {
    title: "COLOR"

    RowLayout {
        objectName: "SpecSwatchRow"
        spacing: Theme.space3
        Layout.fillWidth: true

        SpecSwatch {
            objectName: "SpecSwatchPaper"
            color: Theme.paper
            bordered: true
            label: "PAPER"
        }
        SpecSwatch {
            objectName: "SpecSwatchSurface"
            color: Theme.surface
            bordered: true
            label: "SURFACE"
        }
        SpecSwatch {
            objectName: "SpecSwatchInk"
            color: Theme.ink
            label: "INK"
            labelColor: Theme.paper
        }
        SpecSwatch {
            objectName: "SpecSwatchSignal"
            color: Theme.accent
            label: "SIGNAL"
            labelColor: "#ffffff"
        }
    }
}
