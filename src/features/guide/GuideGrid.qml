import QtQuick
import QtQuick.Controls
import Velora.Features

// Channels against time: the hours along the top, a channel in each row, the
// programmes as cells sized by their times, a line at the present. Only the
// cells of the visible window exist (the state hands them out); the channel
// column is a lazy list kept level with the grid.
FocusScope {
    id: root

    required property GuideGridState guide
    required property LiveChannelListModel channels
    signal channelChosen(int row)

    readonly property real channelWidth: 210
    readonly property real rulerHeight: 34
    readonly property Flickable flickable: flick

    objectName: "guideGrid"
    activeFocusOnTab: true
    clip: true

    // Moving in time from a channel of the column goes into that channel's row, and
    // the keyboard goes with it: Enter then acts on the programme the mark is on,
    // not on the channel the column had the focus on.
    function _leaveChannelColumn() {
        const item = root.Window.activeFocusItem
        if (!channelColumn.activeFocus || !item || item.channelId === undefined)
            return
        root.guide.moveFocus(item.index - root.guide.focusRow, 0)
        item.focus = false
        channelColumn.focus = false
        root.forceActiveFocus()
    }

    Keys.onPressed: function(event) {
        switch (event.key) {
        case Qt.Key_Left:
        case Qt.Key_Right:
        case Qt.Key_Home:
            root._leaveChannelColumn()
            break
        }
        switch (event.key) {
        case Qt.Key_Left: root.guide.moveFocus(0, -1); break
        case Qt.Key_Right: root.guide.moveFocus(0, 1); break
        case Qt.Key_Up: root.guide.moveFocus(-1, 0); break
        case Qt.Key_Down: root.guide.moveFocus(1, 0); break
        case Qt.Key_PageUp: root.guide.pageFocus(-1); break
        case Qt.Key_PageDown: root.guide.pageFocus(1); break
        case Qt.Key_Home: root.guide.goToNow(); break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space: root.guide.activateFocused(); break
        default: return
        }
        event.accepted = true
    }

    Connections {
        target: root.guide
        function onScrollRequested(x, y) {
            flick.contentX = x
            flick.contentY = y
        }
    }
    Timer {
        interval: 30000
        repeat: true
        running: root.guide.shown
        onTriggered: root.guide.tick()
    }

    // The hours of the visible window.
    Item {
        id: ruler
        objectName: "guideRuler"
        x: root.channelWidth
        width: root.width - root.channelWidth
        height: root.rulerHeight
        clip: true
        // The marks sit at their times; the strip moves with the grid.
        Item {
            x: -flick.contentX
            height: ruler.height
            Repeater {
                model: root.guide.ruler
                delegate: Item {
                    required property bool shown
                    required property real markX
                    required property string label
                    visible: shown
                    x: markX
                    height: ruler.height
                    Rectangle { width: 1; height: 10; anchors.bottom: parent.bottom; color: Qt.rgba(1, 1, 1, 0.25) }
                    Label {
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.label
                        font.pixelSize: 13
                        color: Qt.rgba(1, 1, 1, 0.75)
                    }
                }
            }
        }
    }
    Label {
        objectName: "guideDayLabel"
        width: root.channelWidth - 16
        x: 12
        height: root.rulerHeight
        verticalAlignment: Text.AlignVCenter
        text: root.guide.dayLabel
        font.pixelSize: 13
        font.weight: Font.Bold
        font.letterSpacing: 0.6
        color: AppTheme.dark.primary
        elide: Text.ElideRight
    }
    Rectangle { y: root.rulerHeight - 1; width: root.width; height: 1; color: AppTheme.dark.divider }

    ListView {
        id: channelColumn
        objectName: "guideChannelColumn"
        y: root.rulerHeight
        width: root.channelWidth
        height: root.height - root.rulerHeight
        clip: true
        interactive: false
        reuseItems: true
        model: root.channels
        onContentYChanged: if (contentY !== flick.contentY) contentY = flick.contentY
        onCountChanged: contentY = flick.contentY
        delegate: GuideChannelCell {
            width: channelColumn.width
            height: root.guide.rowHeight
            onClicked: root.channelChosen(index)
        }
    }
    Rectangle { x: root.channelWidth - 1; y: root.rulerHeight; width: 1; height: channelColumn.height; color: AppTheme.dark.divider }

    Flickable {
        id: flick
        objectName: "guideFlickable"
        x: root.channelWidth
        y: root.rulerHeight
        width: root.width - root.channelWidth
        height: root.height - root.rulerHeight
        clip: true
        contentWidth: root.guide.contentWidth
        contentHeight: root.guide.contentHeight
        flickableDirection: Flickable.HorizontalAndVerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        pixelAligned: true
        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}

        // The position and size go to the state together, once for all that changed
        // in one turn of the event loop: a diagonal move is one refresh, not two.
        function report() { root.guide.setViewport(contentX, contentY, width, height) }
        function reportLater() { Qt.callLater(report) }
        onContentXChanged: reportLater()
        onContentYChanged: {
            reportLater()
            channelColumn.contentY = contentY
        }
        onWidthChanged: reportLater()
        onHeightChanged: reportLater()
        Component.onCompleted: report()

        // The playing channel's row.
        Rectangle {
            objectName: "guidePlayingRow"
            visible: root.guide.playingRow >= 0
            y: root.guide.playingRow * root.guide.rowHeight
            width: flick.contentWidth
            height: root.guide.rowHeight
            color: Qt.rgba(0.45, 0.87, 1, 0.05)
        }
        // Shift and the wheel scroll along time, as a horizontal wheel does. Inside the
        // content, the handler sees the wheel before the Flickable takes it for the rows.
        WheelHandler {
            target: null
            acceptedModifiers: Qt.ShiftModifier
            onWheel: function(event) {
                const delta = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x
                flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX - delta))
            }
        }
        Repeater {
            model: root.guide.cells
            delegate: GuideCell {
                guide: root.guide
                onPicked: root.forceActiveFocus()
            }
        }
    }

    // The present.
    Rectangle {
        objectName: "guideNowLine"
        readonly property real at: root.channelWidth + root.guide.nowX - flick.contentX
        visible: at >= root.channelWidth && at <= root.width
        x: at - 1
        y: root.rulerHeight - 6
        width: 2
        height: root.height - y
        color: AppTheme.dark.error
    }

    Label {
        objectName: "guideEmptyMessage"
        anchors.centerIn: flick
        visible: root.guide.emptyMessage.length > 0
        text: root.guide.emptyMessage
        font.pixelSize: 16
        color: Qt.rgba(1, 1, 1, 0.7)
    }
}
