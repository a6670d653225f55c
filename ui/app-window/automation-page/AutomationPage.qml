import QtQuick
import QtQuick.Layouts
import Easelry

// Page 04, "Automation". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "04"
        title: "Automation"
        description: "Upload one image when due, display it, then return to idle."
    }
    Item { Layout.fillHeight: true }
}
