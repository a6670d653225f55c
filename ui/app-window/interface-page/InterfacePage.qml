import QtQuick
import QtQuick.Layouts
import Easelry

// Page DS, "Interface Spec". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "DS"
        title: "Interface Spec"
        description: "Swiss system tokens and component states used throughout Easelry."
    }
    Item { Layout.fillHeight: true }
}
