import QtQuick
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "ActionButton"
    when: windowShown

    // The items live in a window of their own: TestCase's view gets no pointer here.
    Component {
        id: hostComponent
        Window {
            width: 600
            height: 300
            visible: true
        }
    }
    property var host: null

    Component {
        id: buttonComponent
        ActionButton {
            x: 100
            y: 40
            icon: "check"
        }
    }
    TextMetrics {
        id: metrics
        font.family: Theme.fontSans
        font.pixelSize: 13
        font.weight: Font.Medium
    }
    SignalSpy {
        id: clickSpy
        signalName: "clicked"
    }

    function init() {
        testHooks.resetHint()
        testHooks.setDark(false)
        host = createTemporaryObject(hostComponent, testCase)
        waitForRendering(host.contentItem)
    }
    function away() {
        testHooks.hover(host.contentItem, 590, 290)
    }

    function make(props) {
        const button = createTemporaryObject(buttonComponent, host.contentItem, props)
        verify(button !== null)
        clickSpy.clear()
        clickSpy.target = button
        return button
    }

    function sameColor(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
    }

    function test_widths() {
        const labelled = make({ text: "Find TV" })
        metrics.text = "Find TV"
        compare(labelled.width, Math.ceil(metrics.advanceWidth) + 48)
        compare(labelled.height, 32)
        compare(labelled.iconSize, 16)
        const iconOnly = make({})
        compare(iconOnly.width, 32)
        compare(iconOnly.height, 32)
        compare(iconOnly.iconSize, 18)
    }

    function test_colours_data() {
        return [
            { tag: "secondary", props: {}, rest: ["surface", "divider", "muted"], hover: ["hover", "muted", "ink"] },
            { tag: "danger", props: { danger: true }, rest: ["surface", "divider", "muted"], hover: ["hover", "muted", "error"] },
            { tag: "primary", props: { primary: true }, rest: ["accent", "accent", "#ffffff"], hover: ["accent", "accent", "#ffffff"] },
        ]
    }

    function test_colours(data) {
        for (const dark of [false, true]) {
            testHooks.setDark(dark)
            const button = make(Object.assign({ text: "Save" }, data.props))
            const body = button.children[0]
            const look = name => name.startsWith("#") ? name : Theme[name]
            tryVerify(() => Qt.colorEqual(body.color, look(data.rest[0])), 1000, "rest fill")
            sameColor(body.border.color, look(data.rest[1]), "rest border")
            sameColor(button.foreground, look(data.rest[2]), "rest content")
            testHooks.hover(button, 10, 10)
            tryVerify(() => button.hovered)
            tryVerify(() => Qt.colorEqual(body.color, look(data.hover[0])), 1000, "hover fill")
            tryVerify(() => Qt.colorEqual(body.border.color, look(data.hover[1])), 1000, "hover border")
            sameColor(button.foreground, look(data.hover[2]), "hover content")
            mousePress(button, 10, 10)
            const pressed = data.props.primary ? Theme.accentPressed : Theme.signalTint
            tryVerify(() => Qt.colorEqual(body.color, pressed), 1000, "pressed fill")
            mouseRelease(button, 10, 10)
            away()
        }
    }

    function test_pressed_accent_matches_theme() {
        for (const dark of [false, true]) {
            testHooks.setDark(dark)
            sameColor(Qt.darker(Theme.accent, 1.25), Theme.accentPressed, "pressed accent")
        }
    }

    function test_disabled_takes_nothing() {
        const button = make({ text: "Upload", hint: "Upload the selected images", enabled: false })
        const body = button.children[0]
        tryVerify(() => Qt.colorEqual(body.color, "transparent"))
        sameColor(body.border.color, Theme.dividerFaded, "border")
        sameColor(button.foreground, Theme.mutedFaded, "content")
        testHooks.hover(button, 10, 10)
        mouseClick(button, 10, 10)
        compare(clickSpy.count, 0)
        verify(!button.hovered)
        verify(!HintState.visible)
    }

    function test_hint_follows_the_pointer_and_the_click() {
        const button = make({ text: "Refresh", hint: "Reload the artwork list from the TV" })
        testHooks.hover(button, 5, 5)
        tryCompare(HintState, "visible", true)
        compare(HintState.text, "Reload the artwork list from the TV")
        const corner = button.mapToItem(null, 0, 0)
        compare(HintState.x, corner.x)
        compare(HintState.y, corner.y + 32)
        let visibleAtClick = true
        button.clicked.connect(() => visibleAtClick = HintState.visible)
        mouseClick(button, 5, 5)
        compare(clickSpy.count, 1)
        verify(!visibleAtClick, "the hint is withdrawn before the action")
        away()
        verify(!HintState.visible)
    }

    function test_disabling_or_destroying_withdraws_the_hint() {
        const button = make({ text: "Sync missing", hint: "Upload what the TV lacks" })
        testHooks.hover(button, 5, 5)
        tryCompare(HintState, "visible", true)
        button.enabled = false
        verify(!HintState.visible)
        button.enabled = true
        away()
        testHooks.hover(button, 6, 6)
        tryCompare(HintState, "visible", true)
        button.parent.visible = false
        verify(!HintState.visible, "hidden with its parent")
        button.parent.visible = true
        away()
        testHooks.hover(button, 7, 7)
        tryCompare(HintState, "visible", true)
        button.destroy()
        tryCompare(HintState, "visible", false)
    }

    // What a dialog's scrim is to the button: a layer over the window that takes the hover.
    Component {
        id: coverComponent
        MouseArea {
            anchors.fill: parent
            z: 1
            hoverEnabled: true
        }
    }

    // A hint withdrawn by a click, or by disabling the button under the pointer, stays
    // away when the button is enabled again, or a dialog that the click opened closes,
    // with the pointer at rest (the window then reports it over the button again) and
    // while it moves on the button; it comes back once the pointer has left and come
    // over the button again.
    function test_a_withdrawn_hint_stays_away_while_the_pointer_rests_data() {
        return [
            { tag: "clicked, then a job", click: true, cover: false },
            { tag: "disabled under the pointer", click: false, cover: false },
            { tag: "clicked, then a dialog", click: true, cover: true },
        ]
    }
    function test_a_withdrawn_hint_stays_away_while_the_pointer_rests(data) {
        const button = make({ text: "Rescan", hint: "Scan the collections again" })
        testHooks.hover(button, 5, 5)
        tryCompare(HintState, "visible", true)
        if (data.click) {
            mouseClick(button, 5, 5)
            verify(!HintState.visible)
        }
        if (data.cover) {
            const cover = coverComponent.createObject(host.contentItem)
            tryVerify(() => cover.containsMouse && !button.hovered, 5000, "the layer takes the hover")
            cover.destroy()
        } else {
            button.enabled = false
            tryVerify(() => !button.hovered)
            button.enabled = true
        }
        tryVerify(() => button.hovered, 5000, "the pointer is reported over the button again")
        verify(!HintState.visible)
        testHooks.hover(button, 9, 9)
        verify(!HintState.visible, "moved on the button")
        away()
        testHooks.hover(button, 6, 6)
        tryCompare(HintState, "visible", true)
        compare(HintState.y, button.mapToItem(null, 0, 0).y + 32)
    }

    function test_accessible_name() {
        compare(make({ text: "Connect", hint: "Connect to the TV" }).Accessible.name, "Connect")
        compare(make({ hint: "Apply brightness" }).Accessible.name, "Apply brightness")
    }
}
