pragma Singleton
import QtQuick
import QtQuick.Controls

// Opens and closes full-screen sections on the window's StackView. The
// transition itself lives on VeloraStackView; instant skips it.
QtObject {
    readonly property int pushDuration: 150
    readonly property int popDuration: 120
    readonly property real slideFraction: 0.012
    // The stored "Reduce motion" setting: pages change at once, and hover scaling,
    // fades and turns are off. Set from the settings whenever they are read or stored.
    property bool reduceMotion: false

    function _operation(instant, transition) {
        return instant || reduceMotion ? StackView.Immediate : transition
    }

    function push(stack, page, properties, instant) {
        return stack.push(page, properties || {}, _operation(instant, StackView.PushTransition))
    }

    function replace(stack, page, properties, instant) {
        return stack.replace(stack.currentItem, page, properties || {}, _operation(instant, StackView.ReplaceTransition))
    }

    function pop(stack, instant) {
        return stack.pop(_operation(instant, StackView.PopTransition))
    }

    // Opens the settings page of the open playlist; closed runs once the page is
    // removed (at once when it could not be pushed), so the caller reloads what the
    // settings may have changed.
    function pushSettings(stack, storage, playlists, closed) {
        const page = push(stack, Qt.resolvedUrl("SettingsScreen.qml"),
                          { storage: storage, playlists: playlists, navigation: stack }, false)
        if (page)
            page.StackView.removed.connect(closed)
        else
            closed()
    }

    // Closes every page above the first.
    function popToFirst(stack, instant) {
        return stack.pop(null, _operation(instant, StackView.PopTransition))
    }
}
