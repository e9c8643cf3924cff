import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// Under the picture: what plays, and the controls of the channel and the player.
GridLayout {
    id: summary

    required property LiveTvScreenState screen
    readonly property bool _playing: screen.player !== null && screen.player.playing
    readonly property int _volume: screen.player === null ? 100 : Math.max(0, Math.min(100, Math.round(screen.player.volume)))
    // A narrow main column puts the controls under the name.
    readonly property bool _narrow: width < 640

    objectName: "livePlayerSummary"
    columns: _narrow ? 1 : 2
    columnSpacing: 8
    rowSpacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Item {
            id: nameLine
            Layout.fillWidth: true
            implicitHeight: Math.max(nameLabel.implicitHeight, badge.height)
            Label {
                id: nameLabel
                objectName: "selectedName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, nameLine.width - (badge.visible ? badge.width + 8 : 0))
                text: summary.screen.hasSelected ? summary.screen.selectedName : "Live TV"
                font.pixelSize: 18
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.dark.textOnSurface
            }
            Rectangle {
                id: badge
                objectName: "liveBadge"
                anchors.verticalCenter: parent.verticalCenter
                x: nameLabel.width + 8
                visible: summary.screen.hasSelected
                radius: height / 2
                // An archived programme is not the channel live.
                color: summary.screen.archivePlaying ? AppTheme.dark.primary : AppTheme.dark.error
                width: badgeLabel.implicitWidth + 16
                height: 20
                Label {
                    id: badgeLabel
                    objectName: "liveBadgeLabel"
                    anchors.centerIn: parent
                    text: summary.screen.archivePlaying ? "CATCH-UP" : "LIVE"
                    font.pixelSize: 11
                    font.weight: Font.Black
                    font.letterSpacing: 0.8
                    color: summary.screen.archivePlaying ? AppTheme.dark.textOnPrimary : AppTheme.dark.textOnError
                }
            }
        }
        Label {
            text: summary.screen.hasSelected ? "Stream ID " + summary.screen.selectedId : "Choose a channel from the guide"
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.6)
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    RowLayout {
        spacing: summary._narrow ? 4 : 8
        Layout.fillWidth: summary._narrow
        IconButton {
            objectName: "summaryFavouriteButton"
            enabled: summary.screen.hasSelected
            iconName: summary.screen.selectedFavourite ? "star" : "starOutline"
            iconColor: summary.screen.selectedFavourite ? AppTheme.dark.primary : AppTheme.dark.textOnSurface
            tip: summary.screen.selectedFavourite ? "Remove favourite" : "Add favourite"
            onClicked: summary.screen.toggleSelectedFavourite()
        }
        LiveRoundButton {
            objectName: "previousChannelButton"
            tonal: true
            iconName: "skipPrevious"
            tip: "Previous channel"
            enabled: summary.screen.channels.count > 0
            onClicked: summary.screen.zap(-1)
        }
        LiveRoundButton {
            objectName: "livePlayPauseButton"
            iconName: summary._playing ? "pause" : "playArrow"
            tip: summary._playing ? "Pause" : "Play"
            enabled: summary.screen.hasSelected && summary.screen.player !== null
            onClicked: summary.screen.player.togglePlay()
        }
        LiveRoundButton {
            objectName: "nextChannelButton"
            tonal: true
            iconName: "skipNext"
            tip: "Next channel"
            enabled: summary.screen.channels.count > 0
            onClicked: summary.screen.zap(1)
        }
        IconButton {
            objectName: "reconnectStreamButton"
            iconName: "refresh"
            tip: "Reconnect stream"
            enabled: summary.screen.hasSelected
            onClicked: summary.screen.reconnectSelected()
        }
        Icon { name: summary._volume === 0 ? "volumeOff" : "volumeUp"; size: 20; color: Qt.rgba(1, 1, 1, 0.7) }
        Slider {
            objectName: "liveVolumeSlider"
            from: 0
            to: 100
            value: summary._volume
            // 120 wide; narrower only when the window leaves the main column too little room.
            Layout.preferredWidth: 120
            Layout.fillWidth: true
            Layout.minimumWidth: 60
            Layout.maximumWidth: 120
            Accessible.name: "Volume"
            onMoved: if (summary.screen.player) summary.screen.player.changeVolume(value)
        }
    }
}
