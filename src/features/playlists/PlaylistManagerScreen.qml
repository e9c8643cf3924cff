import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora.Features

// The open playlists: switch, add, disconnect or forget. Closes itself after a change.
Page {
    id: page

    required property OpenPlaylists playlists
    property StackView navigation

    objectName: "playlistManager"
    background: Rectangle { color: AppTheme.dark.background }

    PlaylistManagerState {
        id: manager
        playlists: page.playlists
        onCloseRequested: if (page.navigation && page.StackView.status === StackView.Active) VeloraRoute.pop(page.navigation, false)
    }

    header: ToolBar {
        height: 64
        background: Rectangle { color: AppTheme.dark.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            IconButton {
                onClicked: VeloraRoute.pop(page.navigation, false)
                tip: "Back"
                iconName: "arrowBack"
            }
            Label { text: "Playlists"; font.pixelSize: 22; font.weight: Font.ExtraBold; color: AppTheme.dark.textOnSurface; Layout.fillWidth: true }
            VeloraButton {
                objectName: "addPlaylistButton"
                kind: "filled"
                iconName: "add"
                text: "Add playlist"
                onClicked: manager.add()
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 940)
            x: (parent.width - width) / 2
            y: 24
            spacing: 14

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: infoRow.implicitHeight + 28
                radius: 14
                color: AppTheme.dark.primaryContainer
                RowLayout {
                    id: infoRow
                    anchors.fill: parent
                    anchors.margins: 14
                    spacing: 12
                    Icon { name: "lockClock"; color: AppTheme.dark.textOnPrimaryContainer; size: 22 }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: AppTheme.dark.textOnPrimaryContainer
                        text: "Each playlist can be remembered securely on this " + manager.platformName + " account or kept for the current session only. Saved logins are removed when you forget a playlist or uninstall Velora."
                    }
                }
            }
            ErrorBanner {
                objectName: "managerError"
                Layout.fillWidth: true
                visible: manager.error !== ""
                text: manager.error
            }
            Label { text: manager.countLine; color: Qt.rgba(1, 1, 1, 0.7) }

            // Saved playlists this version cannot read: said, and removable with their login.
            Repeater {
                model: manager.unreadable
                delegate: Rectangle {
                    id: unreadableRow
                    required property var modelData
                    objectName: "unreadablePlaylist"
                    Layout.fillWidth: true
                    implicitHeight: unreadableLayout.implicitHeight + 28
                    radius: AppTheme.dark.cardRadius
                    color: AppTheme.dark.cardFill
                    border.color: AppTheme.dark.error
                    RowLayout {
                        id: unreadableLayout
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12
                        Icon { name: "warning"; size: 22; color: AppTheme.dark.error }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: unreadableRow.modelData.line
                            color: AppTheme.dark.textOnSurface
                        }
                        VeloraButton {
                            objectName: "removeUnreadableButton"
                            text: "Remove"
                            onClicked: manager.removeUnreadable(unreadableRow.modelData.id)
                        }
                    }
                }
            }

            Repeater {
                model: manager.tiles
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: 92
                    radius: AppTheme.dark.cardRadius
                    color: modelData.active ? AppTheme.dark.primaryContainer : AppTheme.dark.cardFill
                    border.color: modelData.active ? AppTheme.dark.primary : AppTheme.dark.cardBorder
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.name
                    Accessible.onPressAction: if (!modelData.active) manager.switchTo(modelData.id)

                    MouseArea {
                        anchors.fill: parent
                        enabled: !tile.modelData.active
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: manager.switchTo(tile.modelData.id)
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 14
                        Rectangle {
                            Layout.preferredWidth: 48
                            Layout.preferredHeight: 48
                            radius: 24
                            color: tile.modelData.active ? AppTheme.dark.primary : AppTheme.dark.outline
                            Label { anchors.centerIn: parent; text: tile.modelData.initial; font.pixelSize: 20; font.weight: Font.Bold; color: tile.modelData.active ? AppTheme.dark.textOnPrimary : AppTheme.dark.textOnSurface }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: 8
                                Label { text: tile.modelData.name; elide: Text.ElideRight; font.pixelSize: 16; font.weight: Font.Bold; color: AppTheme.dark.textOnSurface; Layout.maximumWidth: Math.max(80, tile.width - 330) }
                                Rectangle {
                                    visible: tile.modelData.active
                                    radius: 8; height: 20; width: activeLabel.implicitWidth + 14
                                    color: AppTheme.dark.primary
                                    Label { id: activeLabel; anchors.centerIn: parent; text: "ACTIVE"; font.pixelSize: 11; font.weight: Font.Bold; color: AppTheme.dark.textOnPrimary }
                                }
                            }
                            Label { text: tile.modelData.kind + " · " + tile.modelData.server; color: Qt.rgba(1, 1, 1, 0.65); elide: Text.ElideRight; Layout.fillWidth: true }
                            Label {
                                objectName: "playlistReading"
                                visible: text !== ""
                                text: tile.modelData.reading
                                font.pixelSize: 12
                                color: Qt.rgba(1, 1, 1, 0.65)
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            RowLayout {
                                spacing: 6
                                Icon { name: tile.modelData.remembered ? "lock" : "lockClock"; size: 14; color: Qt.rgba(1, 1, 1, 0.6) }
                                Label { text: tile.modelData.storage; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.6) }
                            }
                        }
                        VeloraButton {
                            visible: !tile.modelData.active
                            text: "Switch"
                            onClicked: manager.switchTo(tile.modelData.id)
                        }
                        IconButton {
                            objectName: "removePlaylistButton"
                            tip: "Disconnect playlist"
                            iconName: "close"
                            iconSize: 20
                            iconColor: Qt.rgba(1, 1, 1, 0.75)
                            onClicked: {
                                const texts = manager.removalDialog(tile.modelData.id)
                                confirm.playlistId = tile.modelData.id
                                confirm.title = texts.title
                                confirm.text = texts.text
                                confirm.confirmLabel = texts.confirm
                                confirm.open()
                            }
                        }
                    }
                }
            }
        }
    }

    ConfirmDialog {
        id: confirm
        property string playlistId
        objectName: "removalDialog"
        onConfirmed: manager.remove(playlistId)
    }
}
