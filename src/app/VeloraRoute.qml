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

    // Closes every page above the first.
    function popToFirst(stack, instant) {
        return stack.pop(null, instant ? StackView.Immediate : StackView.PopTransition)
    }
}
