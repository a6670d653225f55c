import QtQuick
import QtQuick.Layouts
import Easelry

// Page 05, "Activity". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "05"
        title: "Activity"
        description: "Recent operations and complete protocol errors."
    }
    Item { Layout.fillHeight: true }
}
