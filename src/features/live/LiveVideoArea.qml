import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Player

// The picture: a screen's player with its overlay, and what stands in for a picture.
Rectangle {
    id: area

    required property PlayerService player
    // Shown in the middle while there is nothing to play yet.
    property string hint
    property bool hintShown: false
    // The dark box saying the stream went to VLC.
    property bool externalShown: false
    // Whether the overlay offers previous and next.
    property bool canSkip: false
    // Drops the player view while another page draws the same player: one player
    // can feed only one view.
    property bool suspended: false
    signal previousRequested()
    signal nextRequested()
    readonly property Item playerView: playerLoader.item as Item

    objectName: "liveVideoArea"
    color: "black"
    radius: 14

    Loader {
        id: playerLoader
        anchors.fill: parent
        active: area.player !== null && !area.suspended
        sourceComponent: PlayerView {
            service: area.player
            hasPrevious: area.canSkip
            hasNext: area.canSkip
            onPreviousRequested: area.previousRequested()
            onNextRequested: area.nextRequested()
        }
    }

    ColumnLayout {
        objectName: "chooseChannelHint"
        anchors.centerIn: parent
        visible: area.hintShown
        spacing: 12
        Icon { name: "tv"; size: 64; color: Qt.rgba(1, 1, 1, 0.4); Layout.alignment: Qt.AlignHCenter }
        Label {
            text: area.hint
            font.pixelSize: 16
            color: Qt.rgba(1, 1, 1, 0.75)
            Layout.alignment: Qt.AlignHCenter
        }
    }
    Rectangle {
        objectName: "playingInVlc"
        anchors.centerIn: parent
        visible: area.externalShown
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
