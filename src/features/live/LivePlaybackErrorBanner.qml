import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A screen's message under its top: a playback failure or warning, with an
// optional reconnect and a way to dismiss it.
Rectangle {
    id: banner

    required property string message
    property bool reconnectShown: true
    property bool reconnectEnabled: true
    // A labelled dismiss button instead of the close icon.
    property string dismissLabel
    signal reconnectRequested()
    signal dismissRequested()

    objectName: "playbackErrorBanner"
    radius: 12
    color: "#3B1A21"
    border.color: Qt.rgba(0.81, 0.4, 0.47, 0.45)
    implicitHeight: row.implicitHeight + 16
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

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
            text: banner.message
            wrapMode: Text.Wrap
            color: "#FFD9DE"
            Layout.fillWidth: true
        }
        VeloraButton {
            objectName: "bannerReconnectButton"
            visible: banner.reconnectShown
            kind: "text"
            text: "Reconnect"
            iconName: "refresh"
            enabled: banner.reconnectEnabled
            onClicked: banner.reconnectRequested()
        }
        VeloraButton {
            objectName: "dismissMessageButton"
            visible: banner.dismissLabel.length > 0
            kind: "text"
            text: banner.dismissLabel
            onClicked: banner.dismissRequested()
        }
        IconButton {
            objectName: "dismissErrorButton"
            visible: banner.dismissLabel.length === 0
            iconName: "close"
            tip: "Dismiss"
            iconColor: "#FFD9DE"
            onClicked: banner.dismissRequested()
        }
    }
}
