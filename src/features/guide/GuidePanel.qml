import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// Live TV with the guide switched on: the focused programme and the picture
// (in the top corner) above the grid of the view's channels.
Item {
    id: panel

    required property LiveTvScreenState screen
    // Where the screen puts its one video area while the guide is shown.
    readonly property Item videoSlot: slot
    readonly property GuideGrid grid: guideGrid

    objectName: "guidePanel"
    Component.onCompleted: guideGrid.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.preferredHeight: 236
            GuideDetailsPanel {
                guide: panel.screen.guide
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            Item {
                id: slot
                objectName: "guideVideoSlot"
                Layout.preferredWidth: 420
                Layout.fillHeight: true
            }
        }
        LivePlaybackErrorBanner {
            message: panel.screen.playbackError
            reconnectEnabled: panel.screen.hasSelected
            onReconnectRequested: panel.screen.reconnectSelected()
            onDismissRequested: panel.screen.dismissPlaybackError()
            visible: panel.screen.playbackError.length > 0
            Layout.fillWidth: true
        }
        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            LiveSearchField {
                objectName: "guideSearchField"
                Layout.preferredWidth: 280
                query: panel.screen.query
                hint: "Search " + panel.screen.viewChannelCount + " channels"
                onEdited: function(text) { panel.screen.setQuery(text) }
            }
            GuideSwitch { guide: panel.screen.guide }
            Item { Layout.fillWidth: true }
            VeloraButton {
                objectName: "guideNowButton"
                kind: "tonal"
                iconName: "schedule"
                text: "Now"
                onClicked: {
                    panel.screen.guide.goToNow()
                    guideGrid.forceActiveFocus()
                }
            }
        }
        Rectangle {
            radius: 12
            color: AppTheme.dark.surface
            border.color: AppTheme.dark.cardBorder
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            GuideGrid {
                id: guideGrid
                anchors.fill: parent
                anchors.margins: 1
                guide: panel.screen.guide
                channels: panel.screen.channels
                focus: true
                onChannelChosen: function(row) { panel.screen.openChannelAt(row) }
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: panel.screen.loadingChannels
                visible: running
            }
        }
    }

    GuideDetailsDialog {
        id: detailsDialog
        guide: panel.screen.guide
    }
    Connections {
        target: panel.screen.guide
        function onDetailsRequested() { detailsDialog.open() }
    }
}
