import QtQuick
import QtQuick.Controls

// The window's one navigation stack. A pushed page fades in and slides from
// 1.2 % of its width on the right; popping plays that path backwards, so a
// closing page also moves fast first and settles slowly. The page below stays
// alive and visible underneath.
StackView {
    id: stack

    // With reduced motion nothing moves, whichever way a page comes or goes.
    readonly property int pushDuration: VeloraRoute.reduceMotion ? 0 : VeloraRoute.pushDuration
    readonly property int popDuration: VeloraRoute.reduceMotion ? 0 : VeloraRoute.popDuration
    readonly property real slideOffset: VeloraRoute.reduceMotion ? 0 : width * VeloraRoute.slideFraction

    pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.pushDuration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "x"; from: stack.slideOffset; to: 0; duration: stack.pushDuration; easing.type: Easing.OutCubic }
        }
    }
    pushExit: Transition {
        PauseAnimation { duration: stack.pushDuration }
    }
    popEnter: Transition {
        PauseAnimation { duration: stack.popDuration }
    }
    popExit: Transition {
        ParallelAnimation {
            // Ease-out, as the opening: closing mirrors it rather than replaying it backwards.
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: stack.popDuration; easing.type: Easing.OutCubic }
            NumberAnimation { property: "x"; from: 0; to: stack.slideOffset; duration: stack.popDuration; easing.type: Easing.OutCubic }
        }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit

    // Escape closes the page on top, as its back button does (a page whose leaving has
    // work to do, such as stopping its player and keeping the place, offers
    // leaveWithEscape()). It comes here only when nothing below took it: an open
    // dialog, the player's full screen and a field that clears itself handle their
    // own Escape first.
    focus: true
    Keys.onEscapePressed: (event) => {
        if (stack.depth > 1 && !stack.busy) {
            if (typeof stack.currentItem.leaveWithEscape === "function")
                stack.currentItem.leaveWithEscape()
            else
                VeloraRoute.pop(stack, false)
            event.accepted = true
        } else {
            event.accepted = false
        }
    }
}
