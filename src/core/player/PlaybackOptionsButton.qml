import QtQuick
import QtQuick.Controls
import Velora.Player

// Opens the playback options of a player.
ToolButton {
    id: button

    required property PlayerService service

    objectName: "playbackOptionsButton"
    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    ToolTip.visible: hovered
    ToolTip.text: "Playback options"
    Accessible.name: "Playback options"
    Accessible.onPressAction: clicked()
    onClicked: dialog.open()

    Icon { anchors.centerIn: parent; name: "tune"; size: 24; color: "white" }

    PlaybackOptionsDialog {
        id: dialog
        service: button.service
    }
}
