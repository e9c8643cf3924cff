import QtQuick
import QtQuick.Controls
import Velora.Features

// One cell of the grid, reused for whichever programme comes into view: a
// programme, or what stands for a row whose guide is loading, failed or empty.
Rectangle {
    id: box

    required property GuideGridState guide
    // The scroll position, for titles that stay in sight when a programme began off screen.
    required property real viewX
    required property bool shown
    required property string kind
    required property int row
    required property int cell
    required property real cellX
    required property real cellY
    required property real cellWidth
    required property real cellHeight
    required property string title
    required property bool current
    required property bool past
    required property bool archived
    required property bool focused
    // Tapped: the grid takes the keyboard.
    signal picked()

    objectName: "guideCell-" + row + "-" + (kind === "programme" ? cell : kind)
    visible: shown
    x: cellX + 1
    y: cellY + 2
    width: Math.max(1, cellWidth - 2)
    height: cellHeight - 4
    radius: 6
    color: kind !== "programme" ? "transparent"
         : focused ? AppTheme.dark.primaryContainer
         : current ? Qt.rgba(0.45, 0.87, 1, 0.16)
         : past ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(1, 1, 1, 0.07)
    border.width: focused ? 2 : (kind === "programme" ? 1 : 0)
    border.color: focused ? AppTheme.dark.primary
                : current ? Qt.rgba(0.45, 0.87, 1, 0.45) : Qt.rgba(1, 1, 1, 0.05)
    Accessible.role: Accessible.Cell
    Accessible.name: title
    Accessible.onPressAction: box.guide.activateCell(box.row, box.cell)

    // The title starts at the left edge of the view when the programme began before it.
    readonly property real _textLeft: Math.max(10, Math.min(viewX - x + 10, width - 40))

    Label {
        objectName: "guideCellTitle"
        visible: box.kind === "programme" && box.width > 14
        x: box._textLeft
        width: Math.max(0, box.width - x - (archiveMark.visible ? 26 : 8))
        anchors.verticalCenter: parent.verticalCenter
        text: box.title
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 14
        font.weight: box.current || box.focused ? Font.DemiBold : Font.Normal
        color: box.past && !box.focused ? Qt.rgba(1, 1, 1, 0.55) : AppTheme.dark.textOnSurface
    }
    Icon {
        id: archiveMark
        objectName: "archiveMark"
        visible: box.archived && box.width > 60
        name: "history"
        size: 16
        color: Qt.rgba(1, 1, 1, 0.5)
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
    }
    Label {
        visible: box.kind !== "programme"
        x: Math.max(12, box.viewX - box.x + 12)
        anchors.verticalCenter: parent.verticalCenter
        text: box.kind === "loading" ? "Loading…" : box.title
        font.pixelSize: 13
        color: box.kind === "failed" ? AppTheme.dark.error : Qt.rgba(1, 1, 1, 0.45)
        Rectangle {
            // Marks the focused row when it has no programme to frame.
            visible: box.focused
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.bottom
            height: 2
            color: AppTheme.dark.primary
        }
        // Made only for a failed row: a button in every pooled cell costs the scroll.
        Loader {
            active: box.kind === "failed"
            anchors.left: parent.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: VeloraButton {
                objectName: "guideRetryButton"
                kind: "text"
                text: "Retry"
                iconName: "refresh"
                onClicked: box.guide.retryRow(box.row)
            }
        }
    }
    TapHandler {
        onTapped: {
            box.guide.focusCell(box.row, box.kind === "programme" ? box.cell : -1)
            box.picked()
        }
        onDoubleTapped: box.guide.activateCell(box.row, box.kind === "programme" ? box.cell : -1)
    }
}
