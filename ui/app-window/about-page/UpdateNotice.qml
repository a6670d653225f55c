import QtQuick
import QtQuick.Layouts
import Easelry

// One line under the About page's version while the update check knows a newer
// release: "Version X is available." and Download, which opens its download page.
RowLayout {
    // As wide as the text column that loads it, whatever the message would need.
    width: parent ? parent.width : implicitWidth
    spacing: Theme.space3
    Layout.fillWidth: true
    Layout.minimumHeight: Theme.controlHeight
    Layout.maximumHeight: Math.max(Theme.controlHeight, message.implicitHeight)

    PlainText {
        id: message
        objectName: "updateMessage"
        text: "Version " + WindowFacade.availableVersion + " is available."
        color: Theme.accent
        font.weight: Font.DemiBold
        verticalAlignment: Text.AlignVCenter
        // The version is the server's text: the filler gives way first, then the
        // message is cut, and Download stays in its row.
        elide: Text.ElideRight
        Layout.fillWidth: true
        Layout.minimumWidth: 0
        Layout.preferredWidth: implicitWidth
        Layout.maximumWidth: implicitWidth
        Layout.fillHeight: true
        Accessible.name: text
    }
    ActionButton {
        text: "Download"
        icon: "download"
        hint: "Open the download page in your browser"
        Layout.alignment: Qt.AlignTop
        onClicked: WindowFacade.openDownloadPage()
    }
    Item { Layout.fillWidth: true }
}
