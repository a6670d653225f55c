import QtQuick
import QtQuick.Layouts
import Easelry

// Page 01, "TV". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "01"
        title: "TV"
        description: "Connect, pair, and control Samsung Art Mode on your local network."
    }
    Item { Layout.fillHeight: true }
}
