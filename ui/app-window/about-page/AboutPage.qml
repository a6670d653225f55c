import QtQuick
import QtQuick.Layouts
import Easelry

// Page 07, "About": the product and its version, a newer release while one is known,
// which televisions the program drives and under which network conditions, and the
// disclaimer.
PageScrollView {
    id: root

    contentWidth: Math.max(availableWidth, column.Layout.minimumWidth)
    contentHeight: column.implicitHeight
    // The texts wrap to the page's width.
    wrapsToWidth: true

    ColumnLayout {
        id: column
        x: (root.contentWidth - width) / 2
        width: root.availableWidth
        spacing: Theme.space4
        // The product card's two columns, their gap and its padding.
        Layout.minimumWidth: Theme.space5 + 380 + Theme.space6 + 176 + Theme.space5

        PageHeader {
            number: "07"
            title: "About"
            description: "A small local utility for managing Samsung Art Mode."
        }

        Rectangle {
            id: productCard
            objectName: "productCard"
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider
            // 250 px high, taller when its texts need more (a narrow page, the notice).
            implicitHeight: Math.max(250, Math.max(info.implicitHeight, badge.height) + 2 * Theme.space5)
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight

            ColumnLayout {
                id: info
                objectName: "productInfo"
                x: Theme.space5
                y: Theme.space5
                width: Math.max(380, productCard.width - 2 * Theme.space5 - Theme.space6 - 176)
                spacing: Theme.space3

                PlainText {
                    text: "Easelry"
                    font.pixelSize: Theme.typeDisplay
                    font.weight: Font.DemiBold
                }
                PlainText {
                    objectName: "versionLine"
                    text: "Version " + WindowFacade.appVersion
                    color: Theme.muted
                    Accessible.name: text
                }
                Loader {
                    objectName: "updateNotice"
                    active: WindowFacade.availableVersion !== ""
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: UpdateNotice {}
                }
                JobStatus {
                    id: jobStatus
                    page: Pages.About
                    visible: jobStatus.active
                }
                PlainText {
                    text: "Built in C++ with Qt and runs natively on this computer: no cloud account, no browser engine and no script runtime to install."
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                PlainText {
                    text: "Samsung Art Mode is an undocumented local API and capabilities vary by model. Easelry exposes TV errors instead of simulating unsupported controls."
                    color: Theme.muted
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            Item {
                id: badge
                x: info.x + info.width + Theme.space6
                y: Theme.space5
                width: 176
                height: 152

                // White behind the logo in the light theme; in the dark one the logo
                // stands on the card, where a white box would glare.
                Rectangle {
                    objectName: "badgePanel"
                    width: 176
                    height: 84
                    color: Theme.dark ? "transparent" : "#ffffff"
                }
                ToolkitBadge {
                    width: 176
                    height: 152
                }
            }
        }

        Rectangle {
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider
            implicitHeight: compatibility.implicitHeight + 2 * Theme.space5
            Layout.fillWidth: true
            Layout.minimumHeight: implicitHeight

            ColumnLayout {
                id: compatibility
                objectName: "compatibility"
                x: Theme.space5
                y: Theme.space5
                width: parent.width - 2 * Theme.space5
                spacing: Theme.space4

                PlainText {
                    text: "COMPATIBILITY"
                    font.pixelSize: Theme.typeHeading
                    font.weight: Font.DemiBold
                    font.letterSpacing: 0.4
                }
                CompatibilityRow {
                    icon: "tv-icon-art"
                    level: "full"
                    title: "Samsung The Frame"
                    description: "The line this app is built for. Everything is supported: upload, display, delete, daily rotation, and Art Mode control. Tested on a 2021 QN75LS03A running Art API 2.03."
                }
                CompatibilityRow {
                    icon: "tv-icon"
                    level: "full"
                    title: "Other Samsung TVs that carry Art Mode"
                    description: "Samsung Tizen sets whose firmware exposes the Art app, including recent models outside The Frame line. Whatever the TV accepts works, and anything it refuses is shown with the Samsung error rather than hidden."
                }
                CompatibilityRow {
                    icon: "tv-icon"
                    level: "partial"
                    title: "Older Art API firmware, version 0.97"
                    description: "Connects, uploads, and displays. Thumbnails that this firmware sends inline are not previewed yet, and a few 0.97 sets report Art support but reject uploads outright."
                }
                CompatibilityRow {
                    icon: "tv-icon-offline"
                    level: "none"
                    title: "Samsung TVs without Art Mode, and every non-Samsung TV"
                    description: "LG, Sony, TCL, Hisense, and Samsung sets with no Art app offer no equivalent local interface. Easelry cannot drive them and does not pretend to."
                }
                Divider {}
                CompatibilityRow {
                    icon: "signal"
                    level: "neutral"
                    title: "Network conditions"
                    description: "The computer and the TV need to sit on the same subnet, with ports 8001 and 8002 reachable. Guest Wi-Fi, client isolation, VLAN boundaries, and blocked multicast prevent discovery and connection on any model."
                }
            }
        }

        Divider {}

        ColumnLayout {
            spacing: Theme.space2
            Layout.fillWidth: true
            Layout.bottomMargin: Theme.space4

            PlainText {
                text: "DISCLAIMER"
                color: Theme.muted
                font.family: Theme.fontMono
                font.pixelSize: Theme.typeMeta
                font.letterSpacing: 1
            }
            PlainText {
                text: "Easelry is an independent product. It is not affiliated with, authorized by, endorsed by, sponsored by, or in any way officially connected to Samsung Electronics Co., Ltd. or any of its subsidiaries."
                color: Theme.muted
                font.pixelSize: Theme.typeMeta
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
            PlainText {
                text: "Samsung, The Frame, and all related names, marks, and logos are trademarks of Samsung Electronics Co., Ltd., used here only to describe the hardware this app works with. Art Mode is an undocumented local interface that Samsung may change or withdraw at any time."
                color: Theme.muted
                font.pixelSize: Theme.typeMeta
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }
        }
    }
}
