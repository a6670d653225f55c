import QtQuick
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "HintState"

    function init() {
        testHooks.resetHint()
        testHooks.setHintDelay(60)
    }
    function cleanupTestCase() {
        testHooks.resetHint()
    }

    function test_show_hide_table() {
        HintState.show("", 10, 20)
        verify(!HintState.visible, "an empty text shows nothing")

        HintState.show("A", 10, 20)
        compare(HintState.visible, true)
        compare(HintState.delayElapsed, false)
        compare(HintState.x, 10)
        compare(HintState.y, 20)
        tryCompare(HintState, "delayElapsed", true)

        HintState.hide("B")
        verify(HintState.visible, "hiding another text changes nothing")
        HintState.show("", 0, 0)
        compare(HintState.text, "A")

        HintState.show("B", 30, 40)
        compare(HintState.text, "B")
        verify(HintState.delayElapsed, "a re-show while shown keeps the delay")
        HintState.hide("A")
        verify(HintState.visible)

        HintState.hide("B")
        verify(!HintState.visible)
        verify(!HintState.delayElapsed)
        HintState.show("C", 0, 0)
        verify(!HintState.delayElapsed, "after a hide the next hint waits again")
        tryCompare(HintState, "delayElapsed", true)
    }

    function test_hide_before_the_delay_cancels_it() {
        HintState.show("A", 0, 0)
        HintState.hide("A")
        wait(120)
        verify(!HintState.delayElapsed)
        verify(!HintState.visible)
    }

    Component {
        id: hintComponent
        HoverHint {}
    }

    // A text wider than the window wraps inside it, 8 px from each edge, whole.
    function test_bubble_clamping_data() {
        const cause = "Connecting to 192.168.1.80 on port 8002 for the Art channel: " + "the TV did not answer, ".repeat(8)
            + "connection refused"
        return [
            { tag: "left edge", anchor: 2, expect: w => 8 },
            { tag: "inside", anchor: 300, expect: w => 300 },
            { tag: "right edge", anchor: 990, expect: w => 1000 - w - 8 },
            { tag: "wider than the window", anchor: 500, windowWidth: 60, expect: w => 8, lines: true },
            { tag: "a long cause", anchor: 300, text: cause, expect: w => 8, lines: true },
        ]
    }

    function test_bubble_clamping(data) {
        const windowWidth = data.windowWidth || 1000
        HintState.show(data.text || "Reload the artwork list from the TV", data.anchor, 700)
        const bubble = createTemporaryObject(hintComponent, testCase, { windowWidth: windowWidth })
        compare(bubble.x, data.expect(bubble.width))
        compare(bubble.y, 708, "8 px under the anchor, not limited at the bottom")
        const label = bubble.children[0]
        compare(bubble.width, Math.min(label.implicitWidth, windowWidth - 16 - 24) + 24)
        compare(bubble.height, label.implicitHeight + 16)
        verify(bubble.x + bubble.width <= windowWidth - 8 || !data.lines, "inside the window")
        compare(label.lineCount > 1, !!data.lines, "lines: " + label.lineCount)
        compare(label.truncated, false)
    }
}
