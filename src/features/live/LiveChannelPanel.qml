import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The channel column: search, the count shown, and the channels of the view.
Rectangle {
    id: panel

    required property LiveTvScreenState screen

    objectName: "liveChannelPanel"
    color: AppTheme.dark.background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        RowLayout {
            spacing: 8
            Layout.fillWidth: true
            LiveSearchField {
                objectName: "channelSearchField"
                Layout.fillWidth: true
                query: panel.screen.query
                hint: "Search " + panel.screen.viewChannelCount + " channels"
                onEdited: function(text) { panel.screen.setQuery(text) }
            }
            GuideSwitch { guide: panel.screen.guide }
        }
        Label {
            objectName: "shownCount"
            text: channelList.count + " shown"
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.55)
            Layout.leftMargin: 4
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: panel.screen.loadingChannels
                visible: running
            }
            LiveErrorPanel {
                anchors.fill: parent
                visible: !panel.screen.loadingChannels && panel.screen.channelError.length > 0
                message: panel.screen.channelError
                onRetry: panel.screen.retryChannels()
            }
            Label {
                objectName: "noChannels"
                anchors.centerIn: parent
                visible: !panel.screen.loadingChannels && panel.screen.channelError.length === 0 && channelList.count === 0
                text: "No channels found."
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
                // F stars or unstars the current channel.
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_F && currentItem) {
                        currentItem.favouriteRequested()
                        event.accepted = true
                    }
                }
                objectName: "channelList"
                anchors.fill: parent
                visible: !panel.screen.loadingChannels && panel.screen.channelError.length === 0 && count > 0
                clip: true
                spacing: 4
                reuseItems: true
                model: panel.screen.channels
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: LiveChannelTile {
                    width: channelList.width
                    onOpenRequested: panel.screen.openChannelAt(index)
                    onFavouriteRequested: panel.screen.toggleFavouriteAt(index)
                }
            }
        }
    }
}
