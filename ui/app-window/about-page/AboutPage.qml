import QtQuick
import QtQuick.Layouts
import Easelry

// Page 07, "About". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "07"
        title: "About"
        description: "A small local utility for managing Samsung Art Mode."
    }
    Item { Layout.fillHeight: true }
}
