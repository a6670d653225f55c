import QtQuick
import QtQuick.Layouts
import Easelry

// Page DS, "Interface Spec": the program's colours, type scale and controls in one
// scrolling column, a sheet to review the look of every control in both themes. No
// control of the window opens it (shown page 7); it shows no data of the program.
PageScrollView {
    id: root

    // The column never gets narrower or lower than its content needs: the page
    // scrolls instead (wheel and scroll bars; the ready-made view flicks on touch
    // only, so a mouse drag moves nothing).
    contentWidth: Math.max(availableWidth, content.Layout.minimumWidth)
    contentHeight: Math.max(availableHeight, content.implicitHeight)
    clip: true

    // As wide as the scrolled area: where the page is narrower than the column's
    // minimum, the column keeps its minimum and the page scrolls to its right edge.
    ColumnLayout {
        id: content
        objectName: "SpecContent"
        width: root.contentWidth
        spacing: Theme.space5

        PageHeader {
            number: "DS"
            title: "Interface Spec"
            description: "Swiss system tokens and component states used throughout Easelry."
        }
        SpecColorSection {
            objectName: "SpecColorSection"
        }
        SpecTypographySection {
            objectName: "SpecTypographySection"
        }
        SpecControlsSection {
            objectName: "SpecControlsSection"
        }
    }
}
