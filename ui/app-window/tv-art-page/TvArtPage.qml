import QtQuick
import QtQuick.Layouts
import Easelry

// Page 03, "TV Art". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "03"
        title: "TV Art"
        description: "Browse, display, synchronize, and manage artwork stored on the TV."
    }
    Item { Layout.fillHeight: true }
}
