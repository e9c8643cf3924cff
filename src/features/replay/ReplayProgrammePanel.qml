import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The ended programmes of the chosen channel, newest first; a tap plays one.
Rectangle {
    id: panel

    required property ReplayScreenState screen

    objectName: "replayProgrammePanel"
    radius: 14
    color: AppTheme.dark.surface

    Label {
        objectName: "replayGuideHint"
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !panel.screen.hasSelected || (!panel.screen.loadingGuide && programmeList.count === 0)
        text: !panel.screen.hasSelected ? "Select a catch-up channel."
                                        : "No archived programmes were returned for this channel."
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: panel.screen.hasSelected && panel.screen.loadingGuide
        visible: running
    }
    ListView {
        id: programmeList
        // One Tab stop for the whole list: the arrow keys move the current row, Enter or
        // Space opens it.
        activeFocusOnTab: true
        Keys.onReturnPressed: if (currentItem) currentItem.clicked()
        Keys.onEnterPressed: if (currentItem) currentItem.clicked()
        Keys.onSpacePressed: if (currentItem) currentItem.clicked()
        objectName: "replayProgrammeList"
        anchors.fill: parent
        anchors.margins: 6
        visible: panel.screen.hasSelected && !panel.screen.loadingGuide && count > 0
        clip: true
        reuseItems: true
        model: panel.screen.programmes
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: row
            focusPolicy: Qt.NoFocus
            required property int index
            required property string programmeId
            required property string title
            required property string timeRange
            required property bool selected

            objectName: "replayProgramme-" + index
            width: programmeList.width
            implicitHeight: 56
            Accessible.name: title
            onClicked: panel.screen.playAt(index)
            background: Rectangle {
                radius: 8
                color: row.selected ? AppTheme.dark.primaryContainer
                     : row.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
                Rectangle {
                    visible: row.index > 0
                    anchors.top: parent.top
                    width: parent.width
                    height: 1
                    color: AppTheme.dark.divider
                }
            }
            contentItem: RowLayout {
                spacing: 12
                Icon { name: "history"; size: 20; color: Qt.rgba(1, 1, 1, 0.6) }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "programmeTitle"
                        text: row.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.weight: Font.DemiBold
                        color: AppTheme.dark.textOnSurface
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "programmeTimes"
                        text: row.timeRange
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.6)
                    }
                }
                Icon { name: "playArrow"; size: 22; color: row.selected ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.7) }
            }
        }
    }
}
