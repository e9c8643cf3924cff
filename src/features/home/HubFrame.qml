import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core

// The hub's frame: top bar and welcome row of the active playlist.
Page {
    id: hub

    required property RootScreenState rootState
    property StackView navigation

    objectName: "hubFrame"
    background: Rectangle { color: AppTheme.dark.background }

    header: ToolBar {
        height: 68
        background: Rectangle { color: AppTheme.dark.surface; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider } }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 16
            spacing: 10
            VeloraMark { size: 34 }
            Label {
                textFormat: Text.RichText
                text: "<span style='color:#FFFFFF'>Velora</span> <span style='color:#72DEFF'>Player</span>"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
            }
            Item { Layout.fillWidth: true }
            Repeater {
                model: [
                    { icon: "search", tip: "Search", enabled: false },
                    { icon: "refresh", tip: "Refresh library", enabled: false },
                    { icon: "palette", tip: "Appearance", enabled: true },
                    { icon: "settings", tip: "Settings", enabled: true }
                ]
                delegate: ToolButton {
                    required property var modelData
                    enabled: modelData.enabled
                    ToolTip.visible: hovered
                    ToolTip.text: modelData.tip
                    Accessible.name: modelData.tip
                    Accessible.onPressAction: clicked()
                    onClicked: notice.show(modelData.tip + " comes with the settings screen.")
                    Icon { anchors.centerIn: parent; name: modelData.icon; size: 20; color: parent.enabled ? AppTheme.dark.textOnSurface : Qt.rgba(1, 1, 1, 0.3) }
                }
            }
            Button {
                text: hub.rootState.sessionCount > 1 ? "Change playlist" : "Playlists"
                flat: true
                objectName: "playlistsButton"
                font.capitalization: Font.MixedCase
                onClicked: VeloraRoute.push(hub.navigation, managerPage, { rootState: hub.rootState, navigation: hub.navigation }, false)
                Accessible.onPressAction: clicked()
            }
            Button {
                id: chip
                text: hub.rootState.activeProfileName
                flat: true
                onClicked: chipMenu.open()
                Accessible.onPressAction: clicked()
                Menu {
                    id: chipMenu
                    y: chip.height
                    MenuItem { text: "Disconnect playlist"; onTriggered: disconnectDialog.open() }
                }
            }
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 32
        spacing: 8
        RowLayout {
            spacing: 14
            Label {
                text: "Welcome back"
                font.pixelSize: 30
                font.weight: Font.ExtraBold
                color: AppTheme.dark.textOnSurface
            }
            Rectangle {
                radius: 13
                height: 26
                width: statusLabel.implicitWidth + 24
                color: AppTheme.dark.secondaryContainer
                Label { id: statusLabel; anchors.centerIn: parent; text: "Connected"; color: AppTheme.dark.secondary; font.pixelSize: 12; font.weight: Font.Bold }
            }
        }
        Label { text: hub.rootState.activeProfileName; color: Qt.rgba(1, 1, 1, 0.65); font.pixelSize: 15 }
    }

    Dialog {
        id: disconnectDialog
        anchors.centerIn: parent
        modal: true
        title: "Disconnect playlist?"
        contentItem: Label { text: "This closes " + hub.rootState.activeProfileName + " and forgets it on this PC."; wrapMode: Text.Wrap }
        width: 420
        footer: DialogButtonBox {
            Button { text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole; flat: true }
            Button { text: "Disconnect"; highlighted: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: hub.rootState.removeActivePlaylist()
    }

    Notice { id: notice }

    Component {
        id: managerPage
        PlaylistManagerScreen {}
    }
}
