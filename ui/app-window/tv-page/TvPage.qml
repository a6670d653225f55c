import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Easelry

// Page 01, "TV": the address card with Find TV and Connect, the televisions a search
// found, the connection and Art API read-out with the Art Mode switch, and the Art
// Mode settings. Everything shown is a window property; every action is a window
// callback. The page scrolls when the window is lower than its content.
Flickable {
    id: root

    // "Reconnect" once a television is connected.
    readonly property string connectLabel: WindowFacade.tvConnected ? "Reconnect" : "Connect"
    // The six buttons that need the Art connection.
    readonly property bool artEnabled: WindowFacade.tvConnected && !WindowFacade.busy

    readonly property var motionChoices: ["1", "2", "3"]
    readonly property var sleepChoices: ["Off", "5", "15", "30", "60", "120", "240"]

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ListScrollBar { id: verticalBar }

    FocusInView {
        flickable: root
    }

    ColumnLayout {
        id: column
        width: root.width - verticalBar.reserved
        spacing: Theme.space4

        PageHeader {
            number: "01"
            title: "TV"
            description: "Connect, pair, and control Samsung Art Mode on your local network."
        }

        TvPageCard {
            id: addressCard
            objectName: "addressCard"

            RowLayout {
                spacing: Theme.space5
                Layout.fillWidth: true

                Item {
                    Layout.preferredWidth: 112
                    Layout.minimumWidth: 112
                    Layout.maximumWidth: 112
                    Layout.fillHeight: true

                    TvIllustration {
                        objectName: "illustration"
                        y: (parent.height - height) / 2
                        width: 112
                        height: implicitHeight
                        artMode: WindowFacade.artModeOn
                        connected: WindowFacade.tvConnected
                    }
                }
                ColumnLayout {
                    spacing: Theme.space3
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    Layout.alignment: Qt.AlignVCenter

                    RowLayout {
                        spacing: Theme.space2
                        Layout.fillWidth: true

                        PlainText {
                            text: "TV ADDRESS"
                            color: Theme.muted
                            font.family: Theme.fontMono
                            font.pixelSize: Theme.typeMeta
                            verticalAlignment: Text.AlignVCenter
                            Layout.fillHeight: true
                        }
                        TextField {
                            id: addressField
                            placeholderText: "192.168.1.80"
                            enabled: !WindowFacade.busy
                            text: WindowFacade.tvAddress
                            Accessible.name: "TV address"
                            Layout.fillWidth: true
                            Layout.minimumWidth: 120
                            Layout.preferredHeight: Theme.controlHeight
                            onTextEdited: WindowFacade.tvAddress = text
                            onAccepted: WindowFacade.connectTv()
                        }
                        ActionButton {
                            text: "Find TV"
                            icon: "signal"
                            hint: "Scan the local network for Samsung TVs"
                            enabled: !WindowFacade.busy
                            onClicked: WindowFacade.findTv()
                        }
                        ActionButton {
                            id: connectButton
                            text: root.connectLabel
                            icon: "plug"
                            hint: "Pair with the TV at this address"
                            primary: true
                            enabled: !WindowFacade.busy
                            onClicked: WindowFacade.connectTv()
                        }
                    }
                    JobStatus {
                        page: Pages.Tv
                        keepsFailureRoom: true
                        followsWork: true
                    }
                }
            }
        }

        DiscoveredTvsPanel {
            id: discovered
            objectName: "discoveredTvs"
            visible: discovered.rowCount > 0
        }

        TvPageCard {
            id: statusCard
            objectName: "statusCard"

            PlainText {
                text: "TV AND ART API"
                font.pixelSize: Theme.typeHeading
                font.weight: Font.DemiBold
                font.letterSpacing: 0.4
                Layout.fillWidth: true
            }
            InfoRow { label: "Reachable"; value: WindowFacade.tvReachable }
            InfoRow { label: "Authentication"; value: WindowFacade.tvAuthentication }
            InfoRow { label: "Device name"; value: WindowFacade.tvDeviceName }
            InfoRow { label: "Model"; value: WindowFacade.tvModel }
            InfoRow { label: "Art API"; value: WindowFacade.artApiStatus + "  |  Version " + WindowFacade.artApiVersion }
            InfoRow { label: "Art Mode"; value: WindowFacade.artModeState }
            InfoRow { label: "Last error"; value: WindowFacade.lastError }
            RowLayout {
                spacing: Theme.space2
                Layout.fillWidth: true

                ActionButton {
                    text: "Enter Art Mode"
                    icon: "picture"
                    hint: "Switch the TV into Art Mode"
                    enabled: root.artEnabled
                    onClicked: WindowFacade.setArtMode(true)
                }
                ActionButton {
                    text: "Exit Art Mode"
                    icon: "picture-off"
                    hint: "Return the TV to normal viewing"
                    enabled: root.artEnabled
                    onClicked: WindowFacade.setArtMode(false)
                }
                Item { Layout.fillWidth: true }
            }
        }

        TvPageCard {
            id: controlsCard
            objectName: "controlsCard"

            RowLayout {
                spacing: 0
                Layout.fillWidth: true

                PlainText {
                    text: "ART CONTROLS"
                    font.pixelSize: Theme.typeHeading
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.4
                    verticalAlignment: Text.AlignVCenter
                    Layout.fillHeight: true
                }
                Item { Layout.fillWidth: true }
                ActionButton {
                    text: "Read supported settings"
                    icon: "list"
                    hint: "Ask the TV which art settings it exposes"
                    enabled: root.artEnabled
                    onClicked: WindowFacade.readArtSettings()
                }
            }
            RowLayout {
                spacing: Theme.space2
                Layout.fillWidth: true

                PlainText {
                    text: "Brightness"
                    color: Theme.muted
                    verticalAlignment: Text.AlignVCenter
                    Layout.preferredWidth: 150
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: 150
                    Layout.fillHeight: true
                }
                TextField {
                    id: brightnessField
                    text: WindowFacade.brightness
                    Accessible.name: "Brightness"
                    Layout.preferredWidth: 64
                    Layout.minimumWidth: 64
                    Layout.maximumWidth: 64
                    Layout.preferredHeight: Theme.controlHeight
                    onTextEdited: WindowFacade.brightness = text
                }
                ActionButton {
                    icon: "check"
                    hint: "Apply the brightness value"
                    enabled: root.artEnabled
                    onClicked: WindowFacade.applyArtSetting("brightness", WindowFacade.brightness)
                }
                Item {
                    Layout.preferredWidth: Theme.space3
                    Layout.minimumWidth: Theme.space3
                    Layout.maximumWidth: Theme.space3
                }
                CheckBox {
                    id: sensorBox
                    text: "Brightness sensor"
                    checked: WindowFacade.brightnessSensor
                    // Sending needs the connection; a failed send puts the box back.
                    enabled: root.artEnabled
                    Accessible.name: "Brightness sensor"
                    Layout.preferredHeight: Theme.controlHeight
                    onToggled: {
                        WindowFacade.brightnessSensor = checked
                        // The click set `checked` itself; follow the window again.
                        checked = Qt.binding(() => WindowFacade.brightnessSensor)
                        WindowFacade.applyArtSetting("brightness_sensor", WindowFacade.brightnessSensor ? "on" : "off")
                    }
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                spacing: Theme.space2
                Layout.fillWidth: true

                PlainText {
                    text: "Motion sensitivity"
                    color: Theme.muted
                    verticalAlignment: Text.AlignVCenter
                    Layout.preferredWidth: 150
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: 150
                    Layout.fillHeight: true
                }
                ComboBox {
                    id: motionBox
                    model: root.motionChoices
                    currentIndex: root.motionChoices.indexOf(WindowFacade.motionSensitivity)
                    Accessible.name: "Motion sensitivity"
                    Layout.preferredWidth: 70
                    Layout.minimumWidth: 70
                    Layout.maximumWidth: 70
                    Layout.preferredHeight: Theme.controlHeight
                    onActivated: index => {
                        WindowFacade.motionSensitivity = root.motionChoices[index]
                        currentIndex = Qt.binding(() => root.motionChoices.indexOf(WindowFacade.motionSensitivity))
                    }
                }
                ActionButton {
                    icon: "check"
                    hint: "Apply the motion sensitivity"
                    enabled: root.artEnabled
                    onClicked: WindowFacade.applyArtSetting("motion_sensitivity", WindowFacade.motionSensitivity)
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                spacing: Theme.space2
                Layout.fillWidth: true

                PlainText {
                    text: "Sleep after"
                    color: Theme.muted
                    verticalAlignment: Text.AlignVCenter
                    Layout.preferredWidth: 150
                    Layout.minimumWidth: 150
                    Layout.maximumWidth: 150
                    Layout.fillHeight: true
                }
                ComboBox {
                    id: sleepBox
                    model: root.sleepChoices
                    currentIndex: root.sleepChoices.indexOf(WindowFacade.sleepTimer)
                    Accessible.name: "Sleep after"
                    Layout.preferredWidth: 90
                    Layout.minimumWidth: 90
                    Layout.maximumWidth: 90
                    Layout.preferredHeight: Theme.controlHeight
                    onActivated: index => {
                        WindowFacade.sleepTimer = root.sleepChoices[index]
                        currentIndex = Qt.binding(() => root.sleepChoices.indexOf(WindowFacade.sleepTimer))
                    }
                }
                ActionButton {
                    icon: "check"
                    hint: "Apply the sleep timer"
                    enabled: root.artEnabled
                    onClicked: WindowFacade.applyArtSetting("motion_timer",
                        WindowFacade.sleepTimer === "Off" ? "off" : WindowFacade.sleepTimer)
                }
                Item { Layout.fillWidth: true }
            }
            InfoRow { label: "TV response"; value: WindowFacade.artSettingsResponse }
        }
    }
}
