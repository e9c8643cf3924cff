import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora.Features

// The live TV screen's top bar: the product, the sections, the playlist and its account, and actions.
Rectangle {
    id: bar

    required property LiveTvScreenState screen
    signal diagnosticsRequested()

    objectName: "liveTopBar"
    implicitHeight: 72
    color: AppTheme.dark.surface
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 12
        spacing: 6

        Icon { name: "playCircle"; size: 30; color: AppTheme.dark.primary }
        Label {
            text: "Velora"
            font.pixelSize: 21
            font.weight: Font.Black
            color: AppTheme.dark.textOnSurface
            Layout.rightMargin: 18
        }
        LiveNavItem { objectName: "navHome"; iconName: "home"; label: "Home"; onActivated: bar.screen.returnHome() }
        LiveNavItem { objectName: "navLive"; iconName: "tv"; label: "Live TV"; selected: true }
        LiveNavItem { objectName: "navMovies"; iconName: "movie"; label: "Movies"; onActivated: bar.screen.openMovies() }
        LiveNavItem { objectName: "navSeries"; iconName: "videoLibrary"; label: "Series"; onActivated: bar.screen.openSeries() }

        Item { Layout.fillWidth: true }

        ColumnLayout {
            spacing: 2
            Layout.maximumWidth: Math.max(120, bar.width - 780)
            Label {
                objectName: "profileName"
                text: bar.screen.profileName
                font.weight: Font.Bold
                color: AppTheme.dark.textOnSurface
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "accountLine"
                text: bar.screen.accountStatus + " · " + bar.screen.expiryText
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.6)
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignRight
                Layout.fillWidth: true
            }
        }
        Item { implicitWidth: 8 }
        IconButton {
            objectName: "refreshGuideButton"
            iconName: "event"
            tip: "Refresh guide"
            // The grid's rows need no channel chosen.
            enabled: bar.screen.hasSelected || bar.screen.guide.shown
            onClicked: bar.screen.refreshGuide()
        }
        IconButton { objectName: "liveSettingsButton"; iconName: "settings"; tip: "Settings"; onClicked: bar.screen.openSettings() }
        IconButton { objectName: "diagnosticsButton"; iconName: "monitorHeart"; tip: "Diagnostics"; onClicked: bar.diagnosticsRequested() }
        IconButton {
            id: menuButton
            objectName: "playlistMenuButton"
            iconName: "moreVert"
            tip: "Playlist menu"
            onClicked: playlistMenu.open()
            Menu {
                id: playlistMenu
                objectName: "playlistMenu"
                y: menuButton.height + 4
                x: menuButton.width - width
                Material.theme: Material.Dark
                MenuItem {
                    objectName: "removePlaylistItem"
                    text: "Remove playlist"
                    onTriggered: bar.screen.confirmRemovePlaylist()
                    contentItem: RowLayout {
                        spacing: 12
                        Icon { name: "delete"; size: 20; color: AppTheme.dark.error }
                        Label { text: "Remove playlist"; color: AppTheme.dark.textOnSurface; Layout.fillWidth: true }
                    }
                }
            }
        }
    }
}
