import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "DialogOverlay"
    when: windowShown

    // The dialog's answers, in the order they came.
    SignalLog {
        id: answers
        target: DialogState
        names: ["confirm", "cancel"]
    }

    // The overlay lives in a window of its own, over a button that must see neither
    // the pointer nor clicks while the dialog is open.
    Component {
        id: hostComponent
        Window {
            property alias beneath: beneathButton
            width: 1180
            height: 760
            visible: true
            property alias beneathField: beneathField
            ActionButton {
                id: beneathButton
                x: 20
                y: 20
                text: "Beneath"
                hint: "Beneath the scrim"
            }
            // Keyboard targets under the scrim, before and after the overlay in the
            // window's tab chain.
            TextField {
                id: beneathField
                x: 20
                y: 60
                width: 200
            }
            TextField {
                x: 20
                y: 700
                z: 1
                width: 200
            }
        }
    }
    Component {
        id: overlayComponent
        DialogOverlay {
            anchors.fill: parent
        }
    }
    property var host: null
    property var beneath: null
    SignalSpy {
        id: beneathClicks
        signalName: "clicked"
    }

    function init() {
        host = createTemporaryObject(hostComponent, testCase)
        beneath = host.beneath
        beneathClicks.target = beneath
        waitForRendering(host.contentItem)
        testHooks.resetWindow()
        answers.clear()
        testHooks.resetHint()
        beneathClicks.clear()
        DialogState.notice = false
        DialogState.caution = false
        DialogState.hasInput = false
        DialogState.inputText = ""
        DialogState.inputHint = ""
        DialogState.title = "Delete this artwork?"
        DialogState.message = "It is removed from the TV."
        DialogState.confirmLabel = "Delete"
        DialogState.cancelLabel = "Cancel"
        testHooks.hover(host.contentItem, 1170, 750)
    }

    function open() {
        DialogState.open = true
        const overlay = createTemporaryObject(overlayComponent, host.contentItem)
        verify(overlay !== null)
        tryCompare(overlay, "shown", true)
        return overlay
    }
    function findByName(item, name) {
        if (item.Accessible && item.Accessible.name === name && item.visible) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByName(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function byObjectName(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = byObjectName(item.children[i], name)
            if (found) return found
        }
        return null
    }
    function card(overlay) {
        return byObjectName(overlay, "dialogCard")
    }

    function test_answers_data() {
        return [
            { tag: "confirm click", notice: false, act: "confirmClick", answer: "confirm" },
            { tag: "Return", notice: false, act: Qt.Key_Return, answer: "confirm" },
            { tag: "Enter", notice: false, act: Qt.Key_Enter, answer: "confirm" },
            { tag: "Escape", notice: false, act: Qt.Key_Escape, answer: "cancel" },
            { tag: "scrim click", notice: false, act: "scrim", answer: "cancel" },
            { tag: "cancel click", notice: false, act: "cancelClick", answer: "cancel" },
            { tag: "notice button", notice: true, act: "confirmClick", answer: "cancel" },
            { tag: "notice Return", notice: true, act: Qt.Key_Return, answer: "cancel" },
            { tag: "notice Enter", notice: true, act: Qt.Key_Enter, answer: "cancel" },
            { tag: "notice Escape", notice: true, act: Qt.Key_Escape, answer: "cancel" },
            { tag: "notice scrim", notice: true, act: "scrim", answer: "cancel" },
        ]
    }

    function test_answers(data) {
        DialogState.notice = data.notice
        DialogState.confirmLabel = data.notice ? "Close" : "Delete"
        const overlay = open()
        if (data.act === "confirmClick") mouseClick(findByName(overlay, DialogState.confirmLabel))
        else if (data.act === "cancelClick") mouseClick(findByName(overlay, "Cancel"))
        else if (data.act === "scrim") mouseClick(overlay, 10, 700)
        else keyClick(data.act)
        compare(answers.list(), [data.answer])
        compare(DialogState.open, false)
    }

    function test_a_notice_has_no_cancel_button() {
        DialogState.notice = true
        DialogState.confirmLabel = "Close"
        const overlay = open()
        compare(findByName(overlay, "Cancel"), null)
        verify(findByName(overlay, "Close") !== null)
    }

    function test_card_geometry_data() {
        return [
            { tag: "1180 wide", width: 1180, cardWidth: 600, cardX: 290 },
            { tag: "500 wide", width: 500, cardWidth: 436, cardX: 32 },
        ]
    }

    function test_card_geometry(data) {
        const overlay = open()
        host.width = data.width
        tryCompare(overlay, "width", data.width)
        const c = card(overlay)
        compare(c.width, data.cardWidth)
        compare(c.x, data.cardX)
        tryVerify(() => Math.abs(c.y - (overlay.height - c.height) / 2) < 0.5, 1000, "centred vertically")
    }

    function test_a_click_on_the_card_does_nothing() {
        const overlay = open()
        const c = card(overlay)
        mouseClick(c, c.width / 2, 20)
        compare(answers.list(), [])
        compare(DialogState.open, true)
    }

    function test_a_short_window_keeps_the_buttons_in_the_card() {
        DialogState.message = Array(60).fill("A line of the summary that runs long.").join("\n")
        const overlay = open()
        host.height = 300
        tryCompare(overlay, "height", 300)
        const c = card(overlay)
        tryCompare(c, "height", 300 - 64)
        const confirm = findByName(overlay, "Delete")
        const bottom = confirm.mapToItem(c, 0, confirm.height).y
        verify(bottom <= c.height - 24 + 0.5, "the confirm button ends at " + bottom + " in a card of " + c.height)
        const messageView = byObjectName(overlay, "dialogMessage")
        verify(messageView.height < 340, "the message gave way")
        host.height = 1400
        tryVerify(() => messageView.height === 340, 1000, "a tall window gives the message its 340 px")
    }

    // A message taller than its view shows the vertical bar with its handle from the
    // start, and its text wraps left of the bar; a short one shows none.
    function test_a_long_message_shows_its_bar_beside_the_text_data() {
        return [
            { tag: "long", lines: 60, bar: true },
            { tag: "short", lines: 2, bar: false },
        ]
    }
    function test_a_long_message_shows_its_bar_beside_the_text(data) {
        const line = "Mirror collection Landscapes of the northern coast and its harbours, 36 images"
        DialogState.message = Array(data.lines).fill(line).join("\n")
        const overlay = open()
        const view = byObjectName(overlay, "dialogMessage").item
        const bar = view.ScrollBar.vertical
        let text = null
        const walk = item => {
            if (item.text === DialogState.message) text = item
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        walk(view)
        verify(text !== null, "the message text")
        if (!data.bar) {
            tryVerify(() => !bar.visible || bar.contentItem.opacity === 0, 1000, "no bar")
            compare(text.width, view.width)
            return
        }
        tryVerify(() => bar.visible && bar.contentItem.opacity === 1, 5000, "the bar and its handle show")
        verify(bar.size < 1)
        compare(view.contentItem.contentY, 0, "before any scroll")
        verify(bar.contentItem.height > 0 && bar.contentItem.width > 0, "a handle")
        const right = text.mapToItem(view, text.width, 0).x
        verify(right <= bar.x + 0.5, "the text ends at " + right + ", the bar starts at " + bar.x)
        verify(text.implicitHeight > view.height)
    }

    // Without a pointer the message scrolls too: by a line, a page, or to either end,
    // whether the focus is on no control, on a button or in the field.
    function test_keys_scroll_a_long_message_data() {
        return [
            { tag: "no control", input: false, tabs: 0 },
            { tag: "on Cancel", input: false, tabs: 1 },
            { tag: "in the field", input: true, tabs: 0 },
        ]
    }
    function test_keys_scroll_a_long_message(data) {
        DialogState.hasInput = data.input
        DialogState.inputText = "Name"
        DialogState.message = Array(60).fill("A line of the summary that runs long.").join("\n")
        const overlay = open()
        for (let i = 0; i < data.tabs; ++i) keyClick(Qt.Key_Tab)
        const view = byObjectName(overlay, "dialogMessage").item
        const flick = view.contentItem
        tryVerify(() => flick.contentHeight > flick.height + 100)
        const end = flick.contentHeight - flick.height
        keyClick(Qt.Key_Down)
        verify(flick.contentY > 10 && flick.contentY < 40, "a line down: " + flick.contentY)
        const line = flick.contentY
        keyClick(Qt.Key_PageDown)
        verify(flick.contentY > line + flick.height / 2 && flick.contentY <= line + flick.height, "a page down: " + flick.contentY)
        keyClick(Qt.Key_PageUp)
        fuzzyCompare(flick.contentY, line, 0.5)
        keyClick(Qt.Key_Up)
        compare(flick.contentY, 0)
        keyClick(Qt.Key_Up)
        compare(flick.contentY, 0, "not above the top")
        if (!data.input) {
            // In the field Home and End move the cursor.
            keyClick(Qt.Key_End)
            fuzzyCompare(flick.contentY, end, 0.5)
            keyClick(Qt.Key_Down)
            fuzzyCompare(flick.contentY, end, 0.5)
            keyClick(Qt.Key_Home)
            compare(flick.contentY, 0)
        }
        compare(answers.list(), [])
        compare(DialogState.inputText, "Name")
    }

    function test_the_scrim_blocks_the_page_beneath() {
        const overlay = open()
        testHooks.hover(beneath, 10, 10)
        wait(50)
        verify(!beneath.hovered, "no hover through the scrim")
        mouseClick(beneath, 10, 10)
        compare(beneathClicks.count, 0)
        compare(answers.list(), ["cancel"], "the click went to the scrim")
    }

    // A double click on a button that opens a dialog: the second click lands on the
    // scrim that the first one brought up, and must not answer the dialog.
    function test_a_double_click_that_opens_the_dialog_leaves_it_open() {
        let overlay = null
        const openOnClick = () => {
            DialogState.open = true
            overlay = createTemporaryObject(overlayComponent, host.contentItem)
        }
        beneath.clicked.connect(openOnClick)
        mouseDoubleClickSequence(beneath, 10, 10)
        beneath.clicked.disconnect(openOnClick)
        verify(overlay !== null, "the first click opened the dialog")
        compare(beneathClicks.count, 1)
        compare(answers.list(), [])
        compare(DialogState.open, true)
        // A click of its own on the scrim still cancels.
        mouseClick(overlay, 10, 700)
        compare(answers.list(), ["cancel"])
    }

    function test_input_return_needs_text() {
        DialogState.hasInput = true
        DialogState.inputHint = "Landscapes"
        DialogState.confirmLabel = "Save"
        const overlay = open()
        keyClick(Qt.Key_Return)
        compare(answers.list(), [], "an empty name cannot be confirmed")
        const confirm = findByName(overlay, "Save")
        verify(!confirm.enabled)
        keyClick(Qt.Key_Space)
        compare(DialogState.inputText, " ")
        verify(confirm.enabled, "blanks count as text")
        keyClick(Qt.Key_Return)
        compare(answers.list(), ["confirm"])
    }

    function test_input_starts_selected() {
        DialogState.hasInput = true
        DialogState.inputText = "Old name"
        const overlay = open()
        keyClick(Qt.Key_N)
        compare(DialogState.inputText, "n", "typing replaces the selected name")
        keyClick(Qt.Key_Escape, Qt.ShiftModifier)
        compare(answers.list(), ["cancel"])
        compare(DialogState.inputText, "n", "the text stays for the shell")
    }

    function test_keys_work_after_an_input_dialog_chains_into_one_without() {
        DialogState.hasInput = true
        DialogState.inputText = "Name"
        const overlay = open()
        testHooks.chainNext(false)
        keyClick(Qt.Key_Return)
        compare(answers.list(), ["confirm"])
        compare(DialogState.open, true)
        compare(DialogState.title, "Next")
        keyClick(Qt.Key_Return)
        compare(answers.list(), ["confirm", "confirm"])
        DialogState.open = true
        keyClick(Qt.Key_Escape)
        compare(answers.list(), ["confirm", "confirm", "cancel"])
    }

    // Tab and Backtab stay inside the card whatever the count, and Return and Escape
    // still answer afterwards: Return that of the control the presses reached (a prompt
    // goes field, Cancel, Create; a confirmation starts on no control and goes Cancel,
    // Delete); nothing under the scrim takes the focus.
    function test_focus_stays_in_the_card_data() {
        const reached = {
            "prompt Tab": ["Cancel", "Create", "field"],
            "prompt Backtab": ["Create", "Cancel", "field"],
            "confirmation Tab": ["Cancel", "Delete", "Cancel"],
            "confirmation Backtab": ["Delete", "Cancel", "Delete"],
        }
        const rows = []
        for (const input of [true, false])
            for (const key of [Qt.Key_Tab, Qt.Key_Backtab])
                for (const presses of [1, 2, 3])
                    for (const answerKey of [Qt.Key_Return, Qt.Key_Escape]) {
                        const chain = (input ? "prompt" : "confirmation") + " " + (key === Qt.Key_Tab ? "Tab" : "Backtab")
                        const at = reached[chain][presses - 1]
                        const answer = answerKey === Qt.Key_Escape || at === "Cancel" ? "cancel" : "confirm"
                        rows.push({ tag: chain + " x" + presses + " then " + (answerKey === Qt.Key_Return ? "Return" : "Escape"),
                                    input: input, key: key, presses: presses, answerKey: answerKey, answer: answer })
                    }
        return rows
    }

    // Return and Enter press the focused button as Space does; with the focus in the
    // field or on no button they give the default answer. Escape always cancels.
    function test_keys_answer_for_the_focused_control_data() {
        const rows = []
        const places = [
            { focus: "Cancel", input: false, tabs: 1, press: "cancel", fallback: "cancel" },
            { focus: "confirm button", input: false, tabs: 2, press: "confirm", fallback: "confirm" },
            { focus: "nothing", input: false, tabs: 0, press: null, fallback: "confirm" },
            { focus: "Cancel of a prompt", input: true, tabs: 1, press: "cancel", fallback: "cancel" },
            { focus: "confirm button of a prompt", input: true, tabs: 2, press: "confirm", fallback: "confirm" },
            { focus: "field", input: true, tabs: 0, press: null, fallback: "confirm" },
            { focus: "Close of a notice", input: false, notice: true, tabs: 1, press: "cancel", fallback: "cancel" },
        ]
        const keys = [
            { name: "Return", key: Qt.Key_Return },
            { name: "Enter", key: Qt.Key_Enter },
            { name: "Space", key: Qt.Key_Space },
            { name: "Escape", key: Qt.Key_Escape },
        ]
        for (const place of places)
            for (const key of keys) {
                // Space presses only a focused button; in the field it is typed.
                const answer = key.key === Qt.Key_Escape ? "cancel"
                    : key.key === Qt.Key_Space ? place.press : place.fallback
                rows.push(Object.assign({ tag: key.name + " on " + place.focus, key: key.key,
                                          answers: answer ? [answer] : [] }, place))
            }
        return rows
    }
    function test_keys_answer_for_the_focused_control(data) {
        DialogState.hasInput = data.input
        DialogState.inputText = "Name"
        DialogState.notice = data.notice === true
        DialogState.confirmLabel = data.notice ? "Close" : "Delete"
        const overlay = open()
        for (let i = 0; i < data.tabs; ++i) keyClick(Qt.Key_Tab)
        if (data.focus.startsWith("Cancel")) verify(findByName(overlay, "Cancel").activeFocus)
        else if (data.tabs > 0) verify(findByName(overlay, DialogState.confirmLabel).activeFocus)
        keyClick(data.key)
        compare(answers.list(), data.answers)
        compare(DialogState.open, data.answers.length === 0)
        if (data.focus === "field")
            compare(DialogState.inputText, data.key === Qt.Key_Space ? " " : "Name", "the selected name is replaced by a typed space")
    }

    function test_focus_stays_in_the_card(data) {
        DialogState.hasInput = data.input
        DialogState.inputText = "Name"
        DialogState.confirmLabel = data.input ? "Create" : "Delete"
        host.beneathField.forceActiveFocus()
        const overlay = open()
        for (let i = 0; i < data.presses; ++i) {
            keyClick(data.key)
            const focused = host.activeFocusItem
            verify(focused !== null, "something keeps the focus")
            let inside = false
            for (let item = focused; item; item = item.parent) if (item === overlay) inside = true
            verify(inside, "the focus went to " + focused + " after " + (i + 1) + " presses")
        }
        keyClick(data.answerKey)
        compare(answers.list(), [data.answer])
        compare(host.beneathField.text, "", "nothing was typed beneath")
    }

    // Tab and Backtab go round the card's controls that can be used: the name field and
    // the buttons, the focused button showing its ring. Back on the field, letters
    // reach it; Space presses a focused button.
    function test_tab_goes_round_the_cards_controls_data() {
        return [
            { tag: "prompt Tab", input: true, key: Qt.Key_Tab, order: ["field", "Cancel", "Create"] },
            { tag: "prompt Backtab", input: true, key: Qt.Key_Backtab, order: ["field", "Create", "Cancel"] },
            { tag: "prompt without a name Tab", input: true, text: "", key: Qt.Key_Tab, order: ["field", "Cancel"] },
            { tag: "confirmation Tab", input: false, key: Qt.Key_Tab, order: ["Cancel", "Create"] },
        ]
    }
    function test_tab_goes_round_the_cards_controls(data) {
        DialogState.hasInput = data.input
        DialogState.inputText = data.text !== undefined ? data.text : "Name"
        DialogState.confirmLabel = "Create"
        const overlay = open()
        const controls = {
            field: data.input ? findByName(overlay, "Name") : null,
            Cancel: findByName(overlay, "Cancel"),
            Create: findByName(overlay, "Create"),
        }
        const ring = button => byObjectName(button, "focusRing")
        // A prompt starts on its field; a confirmation on no control, the first Tab
        // goes to the first one.
        const start = data.input ? 0 : -1
        if (data.input) verify(controls.field.activeFocus)
        for (let step = 1; step <= 2 * data.order.length; ++step) {
            keyClick(data.key)
            const at = data.order[(start + step + data.order.length) % data.order.length]
            for (const name of Object.keys(controls)) {
                const control = controls[name]
                if (!control) continue
                compare(control.activeFocus, name === at, name + " after " + step + " presses")
                if (name !== "field") compare(ring(control).visible, name === at, name + "'s ring")
            }
        }
        if (data.input) {
            while (!controls.field.activeFocus) keyClick(data.key)
            keyClick(Qt.Key_End)
            keyClick("x")
            compare(DialogState.inputText, (data.text !== undefined ? data.text : "Name") + "x")
        }
        while (!controls.Cancel.activeFocus) keyClick(data.key)
        keyClick(Qt.Key_Space)
        compare(answers.list(), ["cancel"])
    }

    // The shell shows a waiting request in the same overlay: a focused button that the
    // next request does not have leaves the focus to the card, where Tab starts again
    // and Return gives the default answer; one that stays keeps it.
    function test_the_next_request_in_the_overlay_never_leaves_the_focus_on_a_hidden_button_data() {
        return [
            { tag: "Cancel, then a notice", tabs: 1, notice: true, focused: null, answer: "cancel" },
            { tag: "Delete, then a notice", tabs: 2, notice: true, focused: "Close", answer: "cancel" },
            { tag: "Cancel, then a confirmation", tabs: 1, notice: false, focused: "Cancel", answer: "cancel" },
        ]
    }
    function test_the_next_request_in_the_overlay_never_leaves_the_focus_on_a_hidden_button(data) {
        const overlay = open()
        for (let i = 0; i < data.tabs; ++i) keyClick(Qt.Key_Tab)
        DialogState.notice = data.notice
        DialogState.confirmLabel = data.notice ? "Close" : "Delete"
        const focused = host.activeFocusItem
        verify(focused.visible, "the focus is on " + focused + ", which shows")
        if (data.focused === null) {
            verify(findByName(overlay, "Close").activeFocus === false)
            keyClick(Qt.Key_Tab)
            verify(findByName(overlay, "Close").activeFocus, "Tab goes to Close")
            keyClick(Qt.Key_Backtab)
        } else {
            verify(findByName(overlay, data.focused).activeFocus, data.focused + " keeps the focus")
        }
        keyClick(Qt.Key_Return)
        compare(answers.list(), [data.answer])
    }

    function test_caution_and_plain_text() {
        DialogState.caution = true
        DialogState.title = "<b>x</b>"
        DialogState.message = "<i>y</i>"
        const overlay = open()
        const accent = byObjectName(overlay, "dialogAccent")
        verify(Qt.colorEqual(accent.color, Theme.error))
        const title = findByName(overlay, "<b>x</b>")
        verify(title === null || title.textFormat === Text.PlainText)
        const texts = []
        const walk = item => {
            if (item.textFormat !== undefined && item.text !== undefined) texts.push(item)
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        walk(overlay)
        for (const t of texts.filter(t => t.text === "<b>x</b>" || t.text === "<i>y</i>"))
            compare(t.textFormat, Text.PlainText, "plain text: " + t.text)
        verify(texts.some(t => t.text === "<i>y</i>"))
    }
}
