import QtQuick
import QtQuick.Controls.Universal
import QtQuick.Templates as T
import QtQuick.Layouts
import QtQuick.Window
import Easelry

// The program's window: the navigation rail, the page area with the shown page, and
// above them the hint layer and the dialog layer. Everything it shows and every
// callback it raises goes through WindowFacade.
Window {
    id: root

    // The width pages lay themselves out from: the window less the 238 px rail.
    readonly property real pageAreaWidth: pageArea.width
    // The page being shown (for tests and screenshots).
    readonly property Item page: pageLoader.item as Item

    title: "Easelry"
    width: 1180
    height: 760
    minimumWidth: 1000
    minimumHeight: 620
    color: Theme.paper
    Universal.theme: !Theme.applied ? Universal.System : Theme.dark ? Universal.Dark : Universal.Light
    // Switches, check boxes and field focus in the palette's accent, not the style's blue.
    Universal.accent: Theme.accent

    // A selection other than the shown page starts a switch; one already under way
    // goes on and shows whatever is current when its timer ticks.
    Connections {
        target: WindowFacade
        function onCurrentPageChanged() {
            if (WindowFacade.currentPage !== WindowFacade.shownPage) WindowFacade.pageTransition = true
        }
    }
    Timer {
        id: pageTimer
        interval: Theme.motionPage
        repeat: true
        running: WindowFacade.pageTransition
        onTriggered: {
            WindowFacade.shownPage = WindowFacade.currentPage
            WindowFacade.pageTransition = false
        }
    }

    // The component of a page; anything else leaves the page area empty.
    function pageComponent(page) {
        switch (page) {
        case Pages.Tv: return tvPage
        case Pages.Collections: return collectionsPage
        case Pages.TvArt: return tvArtPage
        case Pages.Automation: return automationPage
        case Pages.Activity: return activityPage
        case Pages.Settings: return settingsPage
        case Pages.About: return aboutPage
        case Pages.Interface: return interfacePage
        default: return null
        }
    }

    function showPage(page) {
        WindowFacade.currentPage = page
        if (page === Pages.TvArt) WindowFacade.refreshTvArtOnShow()
    }

    Component { id: tvPage; TvPage {} }
    Component { id: collectionsPage; CollectionsPage {} }
    Component { id: tvArtPage; TvArtPage {} }
    Component { id: automationPage; AutomationPage {} }
    Component { id: activityPage; ActivityPage {} }
    Component { id: settingsPage; SettingsPage {} }
    Component { id: aboutPage; AboutPage {} }
    Component { id: interfacePage; InterfaceSpecPage {} }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            id: navRail
            color: Theme.inset
            border.width: 1
            border.color: Theme.divider
            Layout.fillHeight: true
            Layout.preferredWidth: 238
            Layout.minimumWidth: 238
            Layout.maximumWidth: 238

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: Theme.space4
                anchors.bottomMargin: Theme.space4
                spacing: Theme.space1

                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Layout.leftMargin: Theme.space5
                    Layout.rightMargin: Theme.space4
                    Layout.preferredHeight: 76
                    Layout.minimumHeight: 76
                    Layout.maximumHeight: 76

                    Repeater {
                        model: ["EASEL", "RY"]
                        PlainText {
                            required property string modelData
                            text: modelData
                            font.pixelSize: Theme.typeTitle
                            font.weight: Font.DemiBold
                            font.letterSpacing: -0.6
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
                Item { Layout.preferredHeight: Theme.space5 }

                Repeater {
                    model: [
                        { label: "TV", page: Pages.Tv },
                        { label: "Collections", page: Pages.Collections },
                        { label: "TV Art", page: Pages.TvArt },
                        { label: "Automation", page: Pages.Automation },
                        { label: "Activity", page: Pages.Activity },
                        { label: "Settings", page: Pages.Settings },
                        { label: "About", page: Pages.About },
                    ]
                    NavEntry {
                        required property var modelData
                        required property int index
                        number: "0" + (index + 1)
                        label: modelData.label
                        selected: WindowFacade.currentPage === modelData.page
                        // qmllint disable unqualified
                        // (a delegate reaching the window's id; Qt 6.4's linter cannot see it)
                        onActivated: root.showPage(modelData.page)
                        // qmllint enable unqualified
                    }
                }

                Item {
                    Layout.fillHeight: true
                    Layout.minimumHeight: Theme.space5
                }

                ColumnLayout {
                    id: railFooter
                    spacing: Theme.space3
                    Layout.fillWidth: true
                    Layout.fillHeight: false
                    Layout.leftMargin: Theme.space5
                    Layout.rightMargin: Theme.space4

                    Divider {}
                    RowLayout {
                        spacing: Theme.space2
                        Layout.fillWidth: true
                        Layout.fillHeight: false

                        Item {
                            Layout.preferredWidth: 7
                            Layout.fillHeight: true
                            Rectangle {
                                y: (parent.height - height) / 2
                                width: 7
                                height: 7
                                color: WindowFacade.tvConnected ? Theme.success : Theme.muted
                                Behavior on color {
                                    ColorAnimation {
                                        duration: Theme.motionSlow
                                        easing.type: Easing.Bezier
                                        easing.bezierCurve: Theme.easeOut
                                    }
                                }
                            }
                        }
                        PlainText {
                            text: WindowFacade.tvConnected ? "TV CONNECTED" : "TV NOT CONNECTED"
                            color: WindowFacade.tvConnected ? Theme.ink : Theme.muted
                            font.family: Theme.fontMono
                            font.pixelSize: 11
                            font.letterSpacing: 1.2
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                        }
                    }
                    RowLayout {
                        spacing: Theme.space2
                        Layout.fillWidth: true
                        Layout.fillHeight: false

                        PlainText {
                            text: "LOCAL ART MODE"
                            color: Theme.muted
                            font.family: Theme.fontMono
                            font.pixelSize: 11
                            font.letterSpacing: 1.2
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: Theme.space2
                        }
                        PlainText {
                            text: "V " + WindowFacade.appVersion
                            color: WindowFacade.availableVersion !== "" ? Theme.accent : Theme.muted
                            font.family: Theme.fontMono
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }

        Rectangle {
            id: pageArea
            color: Theme.paper
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            Item {
                id: pageFade
                y: WindowFacade.pageTransition ? 8 : 0
                width: pageArea.width
                height: pageArea.height
                opacity: WindowFacade.pageTransition ? 0 : 1

                Behavior on y {
                    NumberAnimation {
                        duration: Theme.motionPage
                        easing.type: Easing.Bezier
                        easing.bezierCurve: Theme.easeOut
                    }
                }
                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.motionPage
                        easing.type: Easing.Bezier
                        easing.bezierCurve: Theme.easeInOut
                    }
                }

                Loader {
                    id: pageLoader
                    anchors.fill: parent
                    anchors.margins: Theme.space6
                    sourceComponent: root.pageComponent(WindowFacade.shownPage)
                }
                // A page that goes with the focus, or a focused control that goes, leaves it
                // on the Loader, a scope that shows nothing: it goes back to the window, as
                // at start, and Tab goes on from there.
                Connections {
                    target: root
                    function onActiveFocusItemChanged() {
                        if (root.activeFocusItem === pageLoader) pageLoader.focus = false
                    }
                }
            }
        }
    }

    // The style draws its focus frame only inside its own window type: the check box or
    // switch that has the keyboard focus shows the buttons' ring instead, round its box
    // and label (a row may give it more width).
    FocusRing {
        readonly property T.AbstractButton control: root.activeFocusItem as T.AbstractButton
        parent: control !== null ? control as Item : root.contentItem
        visible: control !== null && control.visualFocus
        framedWidth: control !== null ? Math.min(control.width, control.implicitWidth) : 0
    }

    Item {
        id: hintLayer
        anchors.fill: parent

        Loader {
            active: HintState.visible && HintState.delayElapsed
            sourceComponent: HoverHint {
                // qmllint disable unqualified
                // (an inline component reaching the layer's id; Qt 6.4's linter cannot see it)
                windowWidth: hintLayer.width
                // qmllint enable unqualified
            }
        }
    }

    Item {
        id: dialogLayer
        anchors.fill: parent

        // The control that last had the focus outside the dialog, and why it got it: the
        // dialog gives it back on closing, however it closes, while the control can still
        // be seen and used (a ring that showed shows again); else the window has the
        // focus, as at start. Never the layer's Loader, which shows nothing.
        property Item opener: null
        property int openerReason: Qt.OtherFocusReason

        function holds(item: Item): bool {
            for (let at = item; at !== null; at = at.parent)
                if (at === dialogLayer) return true
            return false
        }
        // The control that knows why the item has the focus: the item, or the control
        // whose editor it is (a spin box's text).
        function controlOf(item: var): var {
            if (item.focusReason !== undefined) return item
            const up = item.parent
            return up !== null && up.focusReason !== undefined && up.contentItem === item ? up : null
        }
        function giveFocusBack() {
            const to = dialogLayer.opener
            if (to !== null && to.visible && to.enabled && to.Window.window === root) to.forceActiveFocus(dialogLayer.openerReason)
            else dialogLoader.focus = false
        }

        Connections {
            target: root
            function onActiveFocusItemChanged() {
                const item = root.activeFocusItem
                if (item === null || dialogLayer.holds(item)) return
                dialogLayer.opener = item === root.contentItem || item === pageLoader ? null : item
                dialogLayer.openerReason = Qt.OtherFocusReason
                if (dialogLayer.opener !== null) reasonTimer.restart()
            }
        }
        // A control learns why it has the focus after the window names it.
        Timer {
            id: reasonTimer
            interval: 0
            onTriggered: {
                const opener = dialogLayer.opener
                const control = opener !== null && opener.activeFocus ? dialogLayer.controlOf(opener) : null
                if (control !== null) dialogLayer.openerReason = control.focusReason
            }
        }

        Loader {
            id: dialogLoader
            anchors.fill: parent
            active: DialogState.open
            sourceComponent: DialogOverlay {}
            onActiveChanged: if (!active) dialogLayer.giveFocusBack()
        }
    }
}
