import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// Play or pause, stop, position and volume under the video. The movies screen
// shows the position slider in seconds in the row and the volume in percent;
// the series screen a millisecond slider across the whole width first.
ColumnLayout {
    id: controls

    required property MediaScreenState screen
    property bool seriesLayout: false

    objectName: "mediaPlaybackControls"
    spacing: 4

    readonly property real _position: screen.positionSeconds
    readonly property real _duration: screen.durationSeconds

    Slider {
        objectName: "seriesPositionSlider"
        visible: controls.seriesLayout
        Layout.fillWidth: true
        from: 0
        to: controls._duration > 0 ? controls._duration * 1000 : 1
        enabled: controls._duration > 0
        value: Math.max(0, Math.min(to, controls._position * 1000))
        onMoved: controls.screen.seek(Math.round(value) / 1000)
    }
    RowLayout {
        spacing: 6
        Layout.fillWidth: true
        IconButton {
            objectName: "playPauseButton"
            iconName: controls.screen.playing ? "pause" : "playArrow"
            tip: controls.screen.playing ? "Pause" : "Play"
            onClicked: controls.screen.playOrPause()
        }
        IconButton { objectName: "stopButton"; iconName: "close"; tip: "Stop"; onClicked: controls.screen.stop() }
        Label {
            visible: !controls.seriesLayout
            text: controls.screen.formatDuration(controls._position)
            color: Qt.rgba(1, 1, 1, 0.75)
        }
        Slider {
            objectName: "positionSlider"
            visible: !controls.seriesLayout
            Layout.fillWidth: true
            from: 0
            to: controls._duration >= 1 ? Math.floor(controls._duration) : 1
            enabled: controls._duration >= 1
            value: Math.max(0, Math.min(to, controls._position))
            onMoved: controls.screen.seek(Math.round(value))
        }
        Label {
            text: controls.seriesLayout
                  ? controls.screen.formatDuration(controls._position) + " / " + controls.screen.formatDuration(controls._duration)
                  : controls.screen.formatDuration(controls._duration)
            color: Qt.rgba(1, 1, 1, 0.75)
        }
        Item { visible: controls.seriesLayout; Layout.fillWidth: true }
        Icon { visible: controls.seriesLayout; name: "volumeUp"; size: 20; color: Qt.rgba(1, 1, 1, 0.75) }
        Slider {
            objectName: "seriesVolumeSlider"
            visible: controls.seriesLayout
            implicitWidth: 140
            from: 0
            to: 100
            value: Math.max(0, Math.min(100, controls.screen.volume))
            onMoved: controls.screen.setVolume(value)
        }
    }
    RowLayout {
        visible: !controls.seriesLayout
        spacing: 8
        Layout.fillWidth: true
        Icon { name: "volumeUp"; size: 20; color: Qt.rgba(1, 1, 1, 0.75); Layout.leftMargin: 12 }
        Slider {
            objectName: "volumeSlider"
            Layout.fillWidth: true
            from: 0
            to: 100
            value: controls.screen.volume
            onMoved: controls.screen.setVolume(value)
        }
        Label { text: Math.round(controls.screen.volume) + "%"; color: Qt.rgba(1, 1, 1, 0.75) }
    }
}
