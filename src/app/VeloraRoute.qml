pragma Singleton
import QtQuick
import QtQuick.Controls

// Opens and closes full-screen sections on the window's StackView. The
// transition itself lives on VeloraStackView; instant skips it.
QtObject {
    readonly property int pushDuration: 150
    readonly property int popDuration: 120
    readonly property real slideFraction: 0.012

    function push(stack, page, properties, instant) {
        return stack.push(page, properties || {}, instant ? StackView.Immediate : StackView.PushTransition)
    }

    function replace(stack, page, properties, instant) {
        return stack.replace(stack.currentItem, page, properties || {},
                             instant ? StackView.Immediate : StackView.ReplaceTransition)
    }

    function pop(stack, instant) {
        return stack.pop(instant ? StackView.Immediate : StackView.PopTransition)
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
        return stack.pop(null, instant ? StackView.Immediate : StackView.PopTransition)
    }
}
