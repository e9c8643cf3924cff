import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora.Core
import Velora.Player
import Velora.Features

// Diagnostics: play a stream address directly, without the provider layer.
Page {
    id: page

    required property AppStorage storage
    property StackView navigation

    objectName: "directStreamTestScreen"
    background: Rectangle { color: AppTheme.dark.background }

    DirectStreamTestState {
        id: screen
        storage: page.storage
    }

    header: Rectangle {
        height: 56
        color: "transparent"
        IconButton {
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            visible: page.navigation !== null
            onClicked: VeloraRoute.pop(page.navigation, false)
            tip: "Back"
            iconName: "arrowBack"
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 32
        anchors.topMargin: 0
        spacing: 20

        ColumnLayout {
            spacing: 4
            Label { text: "Velora Player"; font.pixelSize: 30; font.weight: Font.ExtraBold; color: AppTheme.dark.textOnSurface }
            Label {
                text: "Diagnostics · direct playback test · " + screen.platformName + " · Qt Quick · libmpv"
                color: Qt.rgba(1, 1, 1, 0.65)
                font.pixelSize: 15
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 24

            // Foundation card: fixed text, nothing measured.
            Rectangle {
                objectName: "foundationCard"
                Layout.preferredWidth: 320
                Layout.fillHeight: true
                radius: AppTheme.dark.cardRadius
                color: AppTheme.dark.cardFill
                border.color: AppTheme.dark.cardBorder
                ColumnLayout {
                    anchors.fill: parent
                    anchors.margins: 20
                    spacing: 0
                    Label { text: "Foundation"; font.pixelSize: 18; font.weight: Font.Bold; color: AppTheme.dark.textOnSurface; Layout.bottomMargin: 12 }
                    Repeater {
                        model: [
                            { icon: "playArrow", title: "Playback engine", subtitle: "Velora PlayerService + libmpv" },
                            { icon: "wifi", title: "Networking", subtitle: "QtNetwork client ready" },
                            { icon: "storage", title: "Local storage", subtitle: "Velora frame-log store ready" },
                            { icon: "lock", title: "Credential vault", subtitle: screen.vaultName },
                            { icon: "layers", title: "Provider layer", subtitle: "Xtream / M3U interface" },
                            { icon: "category", title: "Models", subtitle: "Live / VOD / Series" }
                        ]
                        delegate: ColumnLayout {
                            id: layer
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle { visible: layer.index > 0; Layout.fillWidth: true; height: 1; color: AppTheme.dark.divider }
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 10
                                Layout.bottomMargin: 10
                                spacing: 12
                                Icon { name: layer.modelData.icon; size: 22; color: AppTheme.dark.primary }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    Label { text: layer.modelData.title; font.weight: Font.DemiBold; color: AppTheme.dark.textOnSurface }
                                    Label { text: layer.modelData.subtitle; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.6); elide: Text.ElideRight; Layout.fillWidth: true }
                                }
                                Icon { name: "checkCircle"; size: 20; color: AppTheme.dark.secondary }
                            }
                        }
                    }
                    Item { Layout.fillHeight: true }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.55)
                        text: "Diagnostics bypasses the provider layer so you can test a stream URL directly."
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 12

                Loader {
                    id: playerLoader
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    active: screen.player !== null
                    sourceComponent: PlayerView { service: screen.player }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    TextField {
                        id: urlField
                        objectName: "testStreamField"
                        Layout.fillWidth: true
                        text: screen.initialUrl
                        placeholderText: "https://streams.example.net/live/channel/index.m3u8"
                        Accessible.name: "Test stream URL"
                        onAccepted: screen.openTestStream(text)
                        implicitHeight: 48
                        leftPadding: 14
                        rightPadding: 14
                        topPadding: 10
                        bottomPadding: 10
                        background: Rectangle {
                            radius: 10
                            color: "transparent"
                            border.width: urlField.activeFocus ? 2 : 1
                            border.color: urlField.activeFocus ? AppTheme.dark.primary : AppTheme.dark.outline
                        }
                        Label {
                            text: "Test stream URL"
                            font.pixelSize: 11
                            color: urlField.activeFocus ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.6)
                            x: 12
                            y: -8
                            leftPadding: 4
                            rightPadding: 4
                            background: Rectangle { color: AppTheme.dark.background }
                        }
                    }
                    VeloraButton {
                        objectName: "playTestStream"
                        kind: "filled"
                        iconName: "playArrow"
                        text: "Play"
                        implicitHeight: 48
                        onClicked: screen.openTestStream(urlField.text)
                    }
                }
                Label {
                    objectName: "testStreamError"
                    visible: screen.error.length > 0
                    text: screen.error
                    color: AppTheme.dark.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
