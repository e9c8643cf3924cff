import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// A playback failure or the slow-stream warning, with reconnect and dismiss.
Rectangle {
    id: banner

    required property LiveTvScreenState screen

    objectName: "playbackErrorBanner"
    radius: 12
    color: "#3B1A21"
    border.color: Qt.rgba(0.81, 0.4, 0.47, 0.45)
    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.AlertMessage
    Accessible.name: screen.playbackError

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 10
        Icon { name: "warning"; size: 22; color: "#FFB4BE" }
        Label {
            objectName: "playbackErrorText"
            text: banner.screen.playbackError
            wrapMode: Text.Wrap
            color: "#FFD9DE"
            Layout.fillWidth: true
        }
        VeloraButton {
            objectName: "bannerReconnectButton"
            kind: "text"
            text: "Reconnect"
            iconName: "refresh"
            enabled: banner.screen.hasSelected
            onClicked: banner.screen.reconnectSelected()
        }
        IconButton {
            objectName: "dismissErrorButton"
            iconName: "close"
            tip: "Dismiss"
            iconColor: "#FFD9DE"
            onClicked: banner.screen.dismissPlaybackError()
        }
    }
}
