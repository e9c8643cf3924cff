import QtQuick
import QtQuick.Controls
import Velora

// The keyboard's focus mark for the whole window: a ring around the item that has the
// focus (a list's or grid's current row rather than the whole view), shown while the
// keyboard is in use. Text fields are left out: their own border and caret mark them.
// A view that keeps the focus (itself or on one of its rows) and marks a part of it
// names that part in its own `focusTarget` property. The ring is cut to the views that clip the item, so a row half
// scrolled out of its list is marked only where it shows.
// It lives in the window's overlay so it is drawn over dialogs as well.
Rectangle {
    id: ring

    required property Window window

    readonly property Item focused: window.activeFocusItem
    readonly property Item target: {
        const item = focused
        if (!item || item instanceof TextInput || item instanceof TextEdit)
            return null
        // A list is a focus scope and hands the focus on to one of its rows: the view
        // that names its own target may sit a few levels up.
        for (let at = item; at; at = at.parent) {
            if (at.focusTarget !== undefined)
                return at.focusTarget
        }
        if ((item instanceof ListView || item instanceof GridView) && item.currentItem)
            return item.currentItem
        return item
    }
    readonly property bool shown: KeyboardUse.active && target !== null && target.visible
                                  && target.width > 0 && target.height > 0
    property bool _inSight: true

    parent: Overlay.overlay
    z: 1000000
    visible: shown && _inSight
    enabled: false
    color: "transparent"
    radius: 10
    border.width: 2
    border.color: AppTheme.dark.fieldFocusBorder

    function follow() {
        if (!shown || !target || !parent)
            return
        const at = target.mapToItem(parent, 0, 0)
        let left = at.x - 3, top = at.y - 3
        let right = at.x + target.width + 3, bottom = at.y + target.height + 3
        for (let item = target.parent; item && item !== parent; item = item.parent) {
            if (!item.clip)
                continue
            const box = item.mapToItem(parent, 0, 0)
            left = Math.max(left, box.x)
            top = Math.max(top, box.y)
            right = Math.min(right, box.x + item.width)
            bottom = Math.min(bottom, box.y + item.height)
        }
        _inSight = right - left > 6 && bottom - top > 6
        x = left
        y = top
        width = Math.max(0, right - left)
        height = Math.max(0, bottom - top)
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
