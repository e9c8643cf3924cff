import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The hub's loaded body: the welcome row, the section tiles and the rails, in a
// list that refreshes the library when pulled down past its top.
Flickable {
    id: body

    required property HubScreenState hubState
    required property string profileName
    required property string accountStatus
    signal openSection(string section, string query)
    signal openReplay()

    // How far past the top a pull must go to refresh.
    readonly property real _pullDistance: 80

    objectName: "hubBody"
    contentHeight: content.implicitHeight + 56
    clip: true
    boundsBehavior: Flickable.DragOverBounds
    ScrollBar.vertical: ScrollBar {}
    onDragEnded: {
        if (contentY < -_pullDistance)
            hubState.refresh()
    }

    // Shown while pulling: how close the pull is to a refresh.
    Item {
        y: -body.contentY - height - 8
        width: body.width
        height: 32
        visible: body.contentY < -4
        Icon {
            anchors.centerIn: parent
            name: "refresh"
            size: 24
            rotation: Math.min(1, -body.contentY / body._pullDistance) * 270
            color: -body.contentY >= body._pullDistance ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.5)
        }
    }

    ColumnLayout {
        id: content
        x: 32
        y: 28
        width: body.width - 64
        spacing: 26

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
                    text: "Welcome to " + body.profileName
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
                    text: body.accountStatus
                    color: AppTheme.dark.secondary
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
            }
        }

        // Section tiles: 4, 2 or 1 columns by the width available.
        Grid {
            id: tiles
            objectName: "tileGrid"
            Layout.fillWidth: true
            readonly property int tileWidth: (width - (columns - 1) * spacing) / columns
            readonly property int tileHeight: body.hubState.compactHomeRows ? 156 : 200
            // The window's width decides, as a user sees it: 1160 wide shows a row of four.
            columns: body.hubState.tileColumns(body.width)
            spacing: 14
            HubTile {
                objectName: "liveTile"
                width: tiles.tileWidth
                height: tiles.tileHeight
                label: "LIVE TV"
                subtitle: body.hubState.liveSubtitle
                iconName: "liveTv"
                accent: "#22C7FF"
                onClicked: body.openSection("live", "")
            }
            HubTile {
                objectName: "moviesTile"
                width: tiles.tileWidth
                height: tiles.tileHeight
                label: "MOVIES"
                subtitle: body.hubState.moviesSubtitle
                iconName: "movie"
                accent: "#42A5FF"
                onClicked: body.openSection("movies", "")
            }
            HubTile {
                objectName: "seriesTile"
                width: tiles.tileWidth
                height: tiles.tileHeight
                label: "SERIES"
                subtitle: body.hubState.seriesSubtitle
                iconName: "videoLibrary"
                accent: "#648CFF"
                onClicked: body.openSection("series", "")
            }
            HubTile {
                objectName: "replayTile"
                width: tiles.tileWidth
                height: tiles.tileHeight
                label: "REPLAY"
                subtitle: body.hubState.replaySubtitle
                iconName: "history"
                accent: "#8B7CFF"
                onClicked: body.openReplay()
            }
        }

        HubRails {
            Layout.fillWidth: true
            Layout.topMargin: 4
            hubState: body.hubState
            onOpenItem: (section, name) => body.openSection(section, name)
        }
    }
}
