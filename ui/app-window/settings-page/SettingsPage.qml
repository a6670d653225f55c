import QtQuick
import QtQuick.Layouts
import Easelry

// Page 06, "Settings". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "06"
        title: "Settings"
        description: "Portable storage, appearance, and Windows startup."
    }
    Item { Layout.fillHeight: true }
}
