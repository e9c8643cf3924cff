import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One episode of the season shown: artwork, "E<n> · title", its line, and resume and play buttons.
AbstractButton {
    id: tile

    required property var episode       // a row of SeriesScreenState.episodes, updated in place
    property var formatDuration
    signal playRequested(bool resume)

    objectName: "episodeTile"
    hoverEnabled: true
    implicitHeight: 82
    Accessible.name: episode.title

    background: Rectangle {
        radius: 10
        color: tile.episode.highlighted ? AppTheme.dark.primaryContainer : tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : AppTheme.dark.cardFill
    }
    contentItem: RowLayout {
        spacing: 12
        MediaImage {
            source: tile.episode.image
            decodeSize: Qt.size(480, 270)
            placeholderIcon: "playCircle"
            radius: 8
            Layout.preferredWidth: 112
            Layout.preferredHeight: 63
            Layout.leftMargin: 8
        }
        ColumnLayout {
            spacing: 3
            Layout.fillWidth: true
            Label {
                text: tile.episode.title
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                font.weight: Font.Bold
                color: AppTheme.dark.textOnSurface
                Layout.fillWidth: true
            }
            Label {
                text: tile.episode.subtitle
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.6)
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
        IconButton {
            objectName: "resumeEpisodeButton"
            visible: tile.episode.savedSeconds >= 30
            iconName: "playCircle"
            tip: "Resume at " + (tile.formatDuration ? tile.formatDuration(tile.episode.savedSeconds) : "")
            onClicked: tile.playRequested(true)
        }
        IconButton {
            objectName: "playEpisodeButton"
            iconName: tile.episode.playing ? "refresh" : "playArrow"
            tip: tile.episode.playing ? "Restart episode" : "Play episode"
            onClicked: tile.playRequested(false)
            Layout.rightMargin: 6
        }
    }
}
