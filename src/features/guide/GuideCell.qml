import QtQuick
import QtQuick.Controls
import Velora.Features

// One cell of the grid, reused for whichever programme comes into view: a
// programme, or what stands for a row whose guide is loading, failed or empty.
Rectangle {
    id: box

    required property GuideGridState guide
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
    // How far the title moves right to stay in sight when the programme began left of the view.
    required property real titleShift
    // Tapped: the grid takes the keyboard.
    signal picked()

    // One name for all: a name made from the row and cell would be a new string at every rebind.
    objectName: "guideCell"
    visible: shown
    x: cellX + 1
    y: cellY + 2
    width: Math.max(1, cellWidth - 2)
    height: cellHeight - 4
    radius: 6
    // Colours as literals (#AARRGGBB): a rebind while scrolling then makes no script objects
    // for the garbage collector, whose pauses would stall the scroll.
    color: kind !== "programme" ? "transparent"
         : focused ? AppTheme.dark.primaryContainer
         : current ? "#2973deff"
         : past ? "#09ffffff" : "#12ffffff"
    border.width: focused ? 2 : (kind === "programme" ? 1 : 0)
    border.color: focused ? AppTheme.dark.primary
                : current ? "#7373deff" : "#0dffffff"
    Accessible.role: Accessible.Cell
    Accessible.name: title
    Accessible.onPressAction: box.guide.activateCell(box.row, box.cell)

    Label {
        objectName: "guideCellTitle"
        visible: box.kind === "programme" && box.width > 14
        x: 10 + box.titleShift
        width: Math.max(0, box.width - x - (archiveMark.visible ? 26 : 8))
        anchors.verticalCenter: parent.verticalCenter
        text: box.title
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 14
        font.weight: box.current || box.focused ? Font.DemiBold : Font.Normal
        color: AppTheme.dark.textOnSurface
        opacity: box.past && !box.focused ? 0.55 : 1
    }
    // The archive mark is a glyph: an icon drawn as a shape, with its own layer and table of
    // paths, in every pooled cell would cost the scroll (and the garbage collector) dearly.
    Text {
        id: archiveMark
        objectName: "archiveMark"
        visible: box.archived && box.width > 60
        text: "\u27F2"
        font.pixelSize: 16
        color: "#80ffffff"
        anchors.right: parent.right
        anchors.rightMargin: 7
        anchors.verticalCenter: parent.verticalCenter
    }
    Label {
        visible: box.kind !== "programme"
        x: 12 + box.titleShift
        anchors.verticalCenter: parent.verticalCenter
        // Empty in a programme's cell: a text is laid out even while hidden, and every
        // rebind to another programme would lay out its title here a second time.
        text: box.kind === "programme" ? "" : box.kind === "loading" ? "Loading…" : box.title
        font.pixelSize: 13
        color: box.kind === "failed" ? AppTheme.dark.error : "#73ffffff"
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
    // The time under the pointer picks the programme, also in a cell drawn for several.
    TapHandler {
        onTapped: function(point) {
            box.guide.focusAt(box.row, box.cellX + point.position.x)
            box.picked()
        }
        onDoubleTapped: function(point) { box.guide.activateAt(box.row, box.cellX + point.position.x) }
    }
}
