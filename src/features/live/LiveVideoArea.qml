import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The picture: the screen's player with its overlay, and what stands in for a picture.
Rectangle {
    id: area

    required property LiveTvScreenState screen
    readonly property Item playerView: playerLoader.item as Item

    objectName: "liveVideoArea"
    color: "black"
    radius: 14

    Loader {
        id: playerLoader
        anchors.fill: parent
        active: area.screen.player !== null && !area.screen.contentOpen
        sourceComponent: PlayerView {
            service: area.screen.player
            hasPrevious: area.screen.channels.count > 0
            hasNext: area.screen.channels.count > 0
            onPreviousRequested: area.screen.zap(-1)
            onNextRequested: area.screen.zap(1)
        }
    }

    ColumnLayout {
        objectName: "chooseChannelHint"
        anchors.centerIn: parent
        visible: !area.screen.hasSelected
        spacing: 12
        Icon { name: "tv"; size: 64; color: Qt.rgba(1, 1, 1, 0.4); Layout.alignment: Qt.AlignHCenter }
        Label {
            text: "Choose a channel to start watching"
            font.pixelSize: 16
            color: Qt.rgba(1, 1, 1, 0.75)
            Layout.alignment: Qt.AlignHCenter
        }
    }
    Rectangle {
        objectName: "playingInVlc"
        anchors.centerIn: parent
        visible: area.screen.hasSelected && area.screen.playingExternally
        radius: 12
        color: Qt.rgba(0.08, 0.09, 0.11, 0.92)
        implicitWidth: vlcLabel.implicitWidth + 48
        implicitHeight: vlcLabel.implicitHeight + 28
        Label {
            id: vlcLabel
            anchors.centerIn: parent
            text: "Playing in VLC"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: AppTheme.dark.textOnSurface
        }
    }
}
