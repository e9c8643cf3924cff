import QtQuick
import Velora
import Velora.Player

// Opens the playback options of a player.
IconButton {
    id: button

    required property PlayerService service

    objectName: "playbackOptionsButton"
    focusPolicy: Qt.NoFocus
    tip: "Playback options"
    iconName: "tune"
    iconSize: 24
    iconColor: "white"
    onClicked: openOptions()

    function openOptions() {
        if (!dialog.visible)
            dialog.open()
    }

    PlaybackOptionsDialog {
        id: dialog
        service: button.service
    }
}
