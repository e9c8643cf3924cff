import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The replay screen's channel column: the search and the catch-up channels shown.
Rectangle {
    id: panel

    required property ReplayScreenState screen

    objectName: "replayChannelPanel"
    color: AppTheme.dark.background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        LiveSearchField {
            objectName: "replaySearchField"
            Layout.fillWidth: true
            query: panel.screen.query
            hint: "Search catch-up channels"
            onEdited: function(text) { panel.screen.setQuery(text) }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: panel.screen.loadingChannels
                visible: running
            }
            Label {
                objectName: "noCatchupChannels"
                anchors.fill: parent
                anchors.margins: 12
                visible: !panel.screen.loadingChannels && channelList.count === 0
                text: "No catch-up channels were supplied in this category."
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            // Built lazily: only the rows in view have tiles.
            ListView {
                id: channelList
                // One Tab stop for the whole list: the arrow keys move the current row, Enter or
                // Space opens it.
                activeFocusOnTab: true
                Keys.onReturnPressed: if (currentItem) currentItem.clicked()
                Keys.onEnterPressed: if (currentItem) currentItem.clicked()
                Keys.onSpacePressed: if (currentItem) currentItem.clicked()
                objectName: "replayChannelList"
                anchors.fill: parent
                visible: !panel.screen.loadingChannels && count > 0
                clip: true
                spacing: 4
                reuseItems: true
                model: panel.screen.channels
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: ReplayChannelTile {
                    width: channelList.width
                    onChosen: panel.screen.selectChannelAt(index)
                }
            }
        }
    }
}
