import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Features

// Catch-up of the active playlist: live categories, their channels with an
// archive, and the player above the ended programmes of the chosen channel.
Page {
    id: page

    required property AppStorage storage
    required property OpenPlaylists playlists
    property StackView navigation

    readonly property ReplayScreenState screenState: screen

    objectName: "replayScreen"
    background: Rectangle { color: AppTheme.dark.background }

    ReplayScreenState {
        id: screen
        objectName: "replayState"
        storage: page.storage
        playlists: page.playlists
    }
    Component.onCompleted: screen.start()

    header: Rectangle {
        objectName: "replayAppBar"
        implicitHeight: 64
        color: AppTheme.dark.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 20
            spacing: 8
            IconButton {
                objectName: "replayBackButton"
                iconName: "arrowBack"
                tip: "Back"
                onClicked: VeloraRoute.pop(page.navigation, false)
            }
            Label {
                text: "Replay / Catch-up"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: AppTheme.dark.textOnSurface
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "archiveOnlyNote"
                text: "Provider archive only"
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        LivePlaybackErrorBanner {
            objectName: "replayMessageBanner"
            visible: screen.message.length > 0
            message: screen.message
            reconnectShown: false
            dismissLabel: "Dismiss"
            onDismissRequested: screen.dismissMessage()
            Layout.fillWidth: true
            Layout.margins: 12
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            ReplayCategoryPanel {
                screen: screen
                Layout.preferredWidth: 230
                Layout.fillHeight: true
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: AppTheme.dark.divider }
            ReplayChannelPanel {
                screen: screen
                Layout.preferredWidth: 330
                Layout.fillHeight: true
            }
            Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: AppTheme.dark.divider }

            // The player part: the picture over the programme list, 5 : 4.
            Item {
                id: playerPart
                Layout.fillWidth: true
                Layout.fillHeight: true

                readonly property real margin: 16
                readonly property real gap: 10
                readonly property real barHeight: 4
                readonly property real shared: height - 2 * margin - 2 * gap - barHeight

                LiveVideoArea {
                    id: videoArea
                    objectName: "replayVideoArea"
                    x: playerPart.margin
                    y: playerPart.margin
                    width: playerPart.width - 2 * playerPart.margin
                    height: playerPart.shared * 5 / 9
                    player: screen.player
                    hint: "Choose a past programme to play"
                    hintShown: !screen.hasSelectedProgramme
                    externalShown: screen.playingExternally
                }
                ProgressBar {
                    objectName: "openingBar"
                    x: playerPart.margin
                    y: videoArea.y + videoArea.height + playerPart.gap
                    width: videoArea.width
                    height: playerPart.barHeight
                    indeterminate: true
                    visible: screen.opening
                }
                ReplayProgrammePanel {
                    screen: screen
                    x: playerPart.margin
                    y: videoArea.y + videoArea.height + 2 * playerPart.gap + playerPart.barHeight
                    width: videoArea.width
                    height: playerPart.shared * 4 / 9
                }
            }
        }
    }
}
