import QtQuick
import QtTest
import Easelry

TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    Component {
        id: windowComponent
        MainWindow {}
    }

    function test_opens_with_title_and_size() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window !== null, "the main window loads")
        compare(window.title, "Easelry")
        compare(window.width, 1180)
        compare(window.height, 760)
    }
}
