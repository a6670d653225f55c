import QtQuick
import QtTest

// The signals `names` of `target`, each watched by a SignalSpy, as one list in the
// order they came: list() gives "name" and its arguments ("selectTvArtwork 3",
// "setArtMode true"), followed by what `note` (when set) returned for the signal at
// the moment it came.
Item {
    id: root

    property var target: null
    property var names: []
    property var note: null
    property var entries: []

    function list() {
        return entries.map(e => [e.spy.signalName].concat(Array.from(e.spy.signalArguments[e.at]), e.noted).join(" "))
    }
    function clear() {
        entries = []
        for (let i = 0; i < spies.count; ++i) spies.itemAt(i).clear()
    }

    Repeater {
        id: spies
        model: root.names
        SignalSpy {
            id: spy
            required property string modelData
            target: root.target
            signalName: modelData
            onCountChanged: if (count > 0) root.entries.push({ spy: spy, at: count - 1,
                                                               noted: root.note ? [].concat(root.note(signalName)) : [] })
        }
    }
}
