import QtQuick
import QtQuick.Layouts
import Easelry

// Page 02, "Collections". Until its content is built the page shows its header only.
ColumnLayout {
    spacing: Theme.space5

    PageHeader {
        number: "02"
        title: "Collections"
        description: "Each collection is a folder inside the portable data folder. Images are copied in, so the files you import are never moved or changed."
    }
    Item { Layout.fillHeight: true }
}
