import QtQuick
import QtQuick.Controls
import Velora

// The keyboard's focus mark for the whole window: a ring around the item that has the
// focus (a list's or grid's current row rather than the whole view), shown while the
// keyboard is in use. Text fields are left out: their own border and caret mark them.
// It lives in the window's overlay so it is drawn over dialogs as well.
Rectangle {
    id: ring

    required property Window window

    readonly property Item focused: window.activeFocusItem
    readonly property Item target: {
        const item = focused
        if (!item || item instanceof TextInput || item instanceof TextEdit)
            return null
        if ((item instanceof ListView || item instanceof GridView) && item.currentItem)
            return item.currentItem
        return item
    }
    readonly property bool shown: KeyboardUse.active && target !== null && target.visible
                                  && target.width > 0 && target.height > 0

    parent: Overlay.overlay
    z: 1000000
    visible: shown
    enabled: false
    color: "transparent"
    radius: 10
    border.width: 2
    border.color: AppTheme.dark.fieldFocusBorder

    function follow() {
        if (!shown || !target || !parent)
            return
        const at = target.mapToItem(parent, 0, 0)
        x = at.x - 3
        y = at.y - 3
        width = target.width + 6
        height = target.height + 6
    }

    // Tab into a scrolled page brings the focused control into sight (lists and grids
    // keep their current row in sight themselves; rows that take the focus on their own
    // are brought in here).
    function reveal() {
        if (!shown || !target)
            return
        for (let view = target.parent; view; view = view.parent) {
            if ((view instanceof ListView || view instanceof GridView) && view.currentItem === target)
                return
            if (!(view instanceof Flickable))
                continue
            const at = target.mapToItem(view.contentItem, 0, 0)
            const margin = 12
            if (at.y < view.contentY)
                view.contentY = Math.max(0, at.y - margin)
            else if (at.y + target.height > view.contentY + view.height)
                view.contentY = Math.max(0, Math.min(view.contentHeight - view.height, at.y + target.height - view.height + margin))
            if (at.x < view.contentX)
                view.contentX = Math.max(0, at.x - margin)
            else if (at.x + target.width > view.contentX + view.width)
                view.contentX = Math.max(0, Math.min(view.contentWidth - view.width, at.x + target.width - view.width + margin))
            return
        }
    }

    onTargetChanged: { reveal(); follow() }
    onShownChanged: follow()
    // Lists scroll and pages slide under it: it keeps up frame by frame.
    Connections {
        target: ring.shown ? ring.window : null
        function onAfterAnimating() { ring.follow() }
    }
}
