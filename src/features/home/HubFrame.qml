import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora.Features

// The home page of the active playlist: top bar and welcome row. The section
// tiles, rails and the library load fill the body below the welcome row.
Page {
    id: hub

    required property RootScreenState rootState
    property StackView navigation

    objectName: "hubFrame"
    background: Rectangle { color: AppTheme.dark.background }

    function _openSettings() {
        notice.show("Appearance and settings open here once the settings screen is available.")
    }
    // Pages open from their files rather than from components declared here:
    // a page made from this hub's component lives in the hub's context, which
    // dies when the hub is rebuilt for another playlist while the page is open.
    function _openPlaylists() {
        VeloraRoute.push(hub.navigation, Qt.resolvedUrl("PlaylistManagerScreen.qml"),
                         { playlists: hub.rootState, navigation: hub.navigation }, false)
    }
    function _openDiagnostics() {
        VeloraRoute.push(hub.navigation, Qt.resolvedUrl("DirectStreamTestScreen.qml"),
                         { storage: hub.rootState.storage, navigation: hub.navigation }, false)
    }
    function _confirmDisconnect() {
        disconnectDialog.open()
    }

    header: Rectangle {
        objectName: "hubTopBar"
        height: 76
        color: AppTheme.dark.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 22
            anchors.rightMargin: 18
            spacing: 10

            Image {
                source: "qrc:/Velora/assets/branding/velora_mark.png"
                sourceSize: Qt.size(76, 76)
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                smooth: true
                mipmap: true
            }
            Label {
                textFormat: Text.StyledText
                text: "<font color='#FFFFFF'>Velora</font> <font color='#72DEFF'>Player</font>"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                Layout.rightMargin: 14
            }
            VeloraButton {
                objectName: "appearanceButton"
                text: "Appearance"
                iconName: "palette"
                onClicked: hub._openSettings()
            }
            VeloraButton {
                objectName: "playlistsButton"
                text: hub.rootState.sessionCount < 2 ? "Playlists" : "Change playlist"
                iconName: "server"
                onClicked: hub._openPlaylists()
            }
            VeloraButton {
                objectName: "settingsButton"
                text: "Settings"
                iconName: "settings"
                onClicked: hub._openSettings()
            }
            Item { Layout.fillWidth: true }
            // Both wait for the library load that the hub's body brings.
            IconButton { objectName: "refreshButton"; iconName: "refresh"; tip: "Refresh library"; enabled: false }
            IconButton { objectName: "searchButton"; iconName: "search"; tip: "Search"; enabled: false }
            Button {
                id: chip
                objectName: "profileChip"
                hoverEnabled: true
                implicitHeight: 40
                leftPadding: 12
                rightPadding: 14
                ToolTip.visible: hovered && !chipMenu.visible
                ToolTip.text: hub.rootState.activeProfileName
                Accessible.name: hub.rootState.activeProfileName
                Accessible.onPressAction: clicked()
                onClicked: chipMenu.open()
                contentItem: RowLayout {
                    spacing: 8
                    Icon { name: "person"; size: 20; color: AppTheme.dark.primary }
                    Label {
                        text: hub.rootState.activeProfileName
                        elide: Text.ElideRight
                        color: AppTheme.dark.textOnSurface
                        font.weight: Font.DemiBold
                        Layout.maximumWidth: 150
                    }
                }
                background: Rectangle {
                    radius: 20
                    color: chip.hovered ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04)
                    border.color: chip.visualFocus ? AppTheme.dark.primary : AppTheme.dark.outline
                }
                Menu {
                    id: chipMenu
                    objectName: "profileMenu"
                    y: chip.height + 6
                    x: chip.width - width
                    Material.theme: Material.Dark
                    MenuItem {
                        enabled: false
                        contentItem: Label {
                            text: hub.rootState.activeProfileName
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            color: AppTheme.dark.textOnSurface
                        }
                    }
                    MenuSeparator {}
                    MenuItem { objectName: "diagnosticsItem"; text: "Diagnostics"; onTriggered: hub._openDiagnostics() }
                    MenuItem { objectName: "disconnectItem"; text: "Disconnect playlist"; onTriggered: hub._confirmDisconnect() }
                }
            }
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        contentHeight: content.implicitHeight + 56
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 32
            y: 28
            width: body.width - 64
            spacing: 22

            // Welcome row.
            RowLayout {
                objectName: "hubIntro"
                Layout.fillWidth: true
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Label {
                        objectName: "welcomeHeading"
                        Layout.fillWidth: true
                        text: "Welcome to " + hub.rootState.activeProfileName
                        elide: Text.ElideRight
                        font.pixelSize: 30
                        font.weight: Font.ExtraBold
                        color: AppTheme.dark.textOnSurface
                    }
                    Label {
                        text: "Choose where you want to go."
                        font.pixelSize: 15
                        color: Qt.rgba(1, 1, 1, 0.65)
                    }
                }
                Rectangle {
                    objectName: "statusPill"
                    Layout.alignment: Qt.AlignVCenter
                    radius: 15
                    implicitHeight: 30
                    implicitWidth: statusLabel.implicitWidth + 28
                    color: AppTheme.dark.secondaryContainer
                    border.color: Qt.rgba(0.545, 0.914, 0.757, 0.35)
                    Label {
                        id: statusLabel
                        anchors.centerIn: parent
                        text: hub.rootState.activeAccountStatus
                        color: AppTheme.dark.secondary
                        font.pixelSize: 13
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: disconnectDialog
        objectName: "disconnectDialog"
        title: "Disconnect playlist?"
        text: "Disconnect " + hub.rootState.activeProfileName + "? Your local favourites, ordering and resume positions will be kept."
        confirmLabel: "Disconnect"
        onConfirmed: hub.rootState.removeActivePlaylist()
    }

    Notice { id: notice; objectName: "hubNotice" }
    // A disconnect that failed (a locked secure store) leaves the playlist open and says why.
    Connections {
        target: hub.rootState
        function onErrorChanged() {
            if (hub.rootState.error !== "")
                notice.show(hub.rootState.error)
        }
    }
}
