import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A list the user puts in order: drag a row by its handle, or focus a row and
// press Ctrl+Up / Ctrl+Down (Up / Down move the focus, Space hides or shows).
// Each row has a visibility button, its name and state, and optionally a
// "Channels" button. Rows are built lazily; a move shifts one row.
Item {
    id: root

    property alias model: list.model
    property string hideTip
    property string showTip
    property string hiddenText
    property bool showsChannels: false
    // Cards with a gap between them, or plain rows.
    property bool cards: true
    readonly property int rowHeight: cards ? 76 : 60

    signal moveRequested(int from, int to)
    signal toggleRequested(string itemId)
    signal channelsRequested(int row)

    // The drag in progress: the row taken, the row it would take, the pointer's y.
    property int dragFrom: -1
    property int dragTo: -1
    property real dragY: 0
    readonly property bool dragging: dragFrom >= 0

    function rowAt(y) {
        const contentYAt = y + list.contentY
        let row = list.indexAt(list.width / 2, contentYAt)
        if (row < 0)
            row = list.indexAt(list.width / 2, contentYAt + list.spacing)
        if (row < 0)
            row = contentYAt <= list.originY ? 0 : list.count - 1
        return row
    }

    function focusRow(row) {
        if (row < 0 || row >= list.count)
            return
        list.currentIndex = row
        list.positionViewAtIndex(row, ListView.Contain)
        const item = list.itemAtIndex(row)
        if (item)
            item.forceActiveFocus()
    }

    function moveBy(row, step) {
        const to = row + step
        if (to < 0 || to >= list.count)
            return
        root.moveRequested(row, to)
        list.currentIndex = to
        list.positionViewAtIndex(to, ListView.Contain)
    }

    function finishDrag(drop) {
        const from = dragFrom
        const to = dragTo
        dragFrom = -1
        dragTo = -1
        if (drop && from >= 0 && to >= 0 && to !== from) {
            root.moveRequested(from, to)
            list.currentIndex = to
        }
    }

    ListView {
        id: list
        objectName: "orderList"
        anchors.fill: parent
        clip: true
        // Room for the drop marker above the first row and below the last.
        topMargin: 6
        bottomMargin: 6
        spacing: root.cards ? 10 : 2
        interactive: !root.dragging
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 2 * root.rowHeight
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: FocusScope {
            id: row

            required property int index
            required property string itemId
            required property string name
            required property bool hidden
            required property string key
            readonly property Item dragHandle: handle
            readonly property bool dropMarker: root.dragging && root.dragTo === index && root.dragTo !== root.dragFrom

            objectName: key
            width: ListView.view.width
            height: root.rowHeight
            activeFocusOnTab: true
            opacity: root.dragFrom === index ? 0.35 : 1
            Accessible.role: Accessible.ListItem
            Accessible.name: name
            Accessible.description: hidden ? root.hiddenText : "Visible"

            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                    const step = event.key === Qt.Key_Up ? -1 : 1
                    if (event.modifiers & Qt.ControlModifier)
                        root.moveBy(row.index, step)
                    else
                        root.focusRow(row.index + step)
                    event.accepted = true
                } else if (event.key === Qt.Key_Space) {
                    root.toggleRequested(row.itemId)
                    event.accepted = true
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: root.cards ? AppTheme.dark.cardRadius : 10
                color: root.cards ? AppTheme.dark.cardFill : (row.activeFocus ? Qt.rgba(1, 1, 1, 0.05) : "transparent")
                border.width: row.activeFocus ? 1.5 : (root.cards ? AppTheme.dark.cardBorderWidth : 0)
                border.color: row.activeFocus ? AppTheme.dark.primary : AppTheme.dark.cardBorder
            }
            // Where the dragged row would land.
            Rectangle {
                visible: row.dropMarker
                x: 8
                width: parent.width - 16
                height: 3
                radius: 1.5
                y: root.dragTo < root.dragFrom ? -Math.max(2, list.spacing / 2 + 1.5) : parent.height + Math.max(0, list.spacing / 2 - 1.5)
                color: AppTheme.dark.primary
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 10
                anchors.rightMargin: 8
                spacing: 10

                IconButton {
                    objectName: "visibilityButton"
                    iconName: row.hidden ? "eyeOff" : "eye"
                    tip: row.hidden ? root.showTip : root.hideTip
                    iconColor: row.hidden ? Qt.rgba(1, 1, 1, 0.55) : AppTheme.dark.primary
                    onClicked: root.toggleRequested(row.itemId)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.name
                        elide: Text.ElideRight
                        font.pixelSize: root.cards ? 16 : 15
                        font.weight: Font.DemiBold
                        color: AppTheme.dark.textOnSurface
                        opacity: row.hidden ? 0.45 : 1
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.hidden ? root.hiddenText : "Visible"
                        font.pixelSize: 13
                        color: row.hidden ? Qt.rgba(1, 1, 1, 0.5) : Qt.rgba(1, 1, 1, 0.65)
                    }
                }
                VeloraButton {
                    id: channelsButton
                    objectName: "channelsButton"
                    visible: root.showsChannels
                    kind: "text"
                    text: "Channels"
                    onClicked: root.channelsRequested(row.index)
                    contentItem: RowLayout {
                        spacing: 8
                        OrganiseGlyph {
                            name: "numberedList"
                            size: 18
                            color: channelsButton._foreground
                        }
                        Label {
                            text: channelsButton.text
                            font: channelsButton.font
                            color: channelsButton._foreground
                        }
                    }
                }
                Item {
                    id: handle
                    objectName: "dragHandle"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Accessible.role: Accessible.Grip
                    Accessible.name: "Drag to reorder " + row.name
                    OrganiseGlyph {
                        anchors.centerIn: parent
                        name: "dragHandle"
                        size: 24
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                    HoverHandler { cursorShape: Qt.OpenHandCursor }
                }
            }
        }
    }

    // Presses on a row's handle start a drag here, above the rows, so the drag
    // survives its row scrolling out of view; other presses reach the rows.
    MouseArea {
        anchors.fill: list
        preventStealing: true
        onPressed: (mouse) => {
            const index = list.indexAt(mouse.x, mouse.y + list.contentY)
            const item = index >= 0 ? list.itemAtIndex(index) : null
            const grip = item ? item.dragHandle : null
            if (!grip || !grip.contains(mapToItem(grip, mouse.x, mouse.y))) {
                mouse.accepted = false
                return
            }
            root.dragFrom = index
            root.dragTo = index
            root.dragY = mouse.y
            list.currentIndex = index
        }
        onPositionChanged: (mouse) => {
            if (!root.dragging)
                return
            root.dragY = mouse.y
            root.dragTo = root.rowAt(mouse.y)
        }
        onReleased: root.finishDrag(true)
        onCanceled: root.finishDrag(false)
    }

    // Scrolls while the dragged row is held near the top or bottom edge.
    Timer {
        interval: 16
        repeat: true
        running: root.dragging && (root.dragY < 48 || root.dragY > list.height - 48)
        onTriggered: {
            const step = root.dragY < 48 ? -14 : 14
            const top = list.originY
            const bottom = list.originY + list.contentHeight - list.height
            list.contentY = Math.max(top, Math.min(bottom, list.contentY + step))
            root.dragTo = root.rowAt(root.dragY)
        }
    }

    // The dragged row, following the pointer.
    Rectangle {
        objectName: "dragGhost"
        visible: root.dragging
        width: list.width
        height: root.rowHeight
        y: Math.max(0, Math.min(root.height - height, root.dragY - height / 2))
        radius: root.cards ? AppTheme.dark.cardRadius : 10
        color: AppTheme.dark.primaryContainer
        border.color: AppTheme.dark.primary
        Accessible.ignored: true
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 64
            anchors.rightMargin: 16
            Label {
                Layout.fillWidth: true
                text: root.dragging && root.model ? root.model.nameAt(root.dragFrom) : ""
                elide: Text.ElideRight
                font.pixelSize: root.cards ? 16 : 15
                font.weight: Font.DemiBold
                color: AppTheme.dark.textOnPrimaryContainer
            }
            OrganiseGlyph { name: "dragHandle"; size: 24; color: AppTheme.dark.textOnPrimaryContainer }
        }
    }
}
