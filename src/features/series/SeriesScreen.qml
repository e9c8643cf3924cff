import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Features
import Velora.Player

// The series of the active playlist, opened above live TV with its player.
MediaScreenFrame {
    id: seriesPage

    required property OpenPlaylists playlists
    required property PlayerService player
    property string initialViewKey: ""
    property string initialSearchQuery: ""
    // Asks the live TV screen to put the movies screen in this page's place.
    signal switchRequested()

    objectName: "seriesScreen"
    section: "series"
    gridShare: 5
    detailShare: 6
    screen: SeriesScreenState {
        id: series
        objectName: "seriesState"
        storage: seriesPage.storage
        playlists: seriesPage.playlists
        player: seriesPage.player
        initialViewKey: seriesPage.initialViewKey
        initialSearchQuery: seriesPage.initialSearchQuery
        onSwitchRequested: seriesPage.switchRequested()
    }
    Component.onCompleted: series.start()

    grid: MediaGridPanel {
        screen: series
        searchHint: "Search series"
        countSuffix: " shows"
        errorTitle: "Series could not be loaded"
        emptyTitle: "No series here"
        resumePrefix: "Continue "
        kindLabel: "Series"
        columnWidth: 175
        maxColumns: 6
        cellRatio: 0.61
        rowGap: 12
        columnGap: 12
    }
    detail: MediaDetailFrame {
        screen: series
        seriesLayout: true
        emptyTitle: "Choose a series"
        emptyText: "Select a poster to browse seasons and episodes."
        metadata: RowLayout {
            objectName: "seriesMetadata"
            spacing: 6
            Icon { visible: (series.detail.rating || "").length > 0; name: "star"; size: 16; color: "#FFC107" }
            Label { visible: text.length > 0; text: series.detail.rating || ""; color: Qt.rgba(1, 1, 1, 0.8) }
            Label {
                visible: text.length > 0
                text: series.detail.release || ""
                color: Qt.rgba(1, 1, 1, 0.7)
                Layout.leftMargin: 8
            }
            Label {
                visible: (series.detail.seasonCount || 0) > 0
                text: (series.detail.seasonCount || 0) + " seasons"
                color: Qt.rgba(1, 1, 1, 0.7)
                Layout.leftMargin: 8
            }
            Item { Layout.fillWidth: true }
        }
        extra: ColumnLayout {
            spacing: 8
            visible: !series.loadingDetails && series.detailsError.length === 0
            RowLayout {
                spacing: 12
                Label { text: "Season"; font.pixelSize: 16; font.weight: Font.Bold; color: AppTheme.dark.textOnSurface }
                VeloraComboBox {
                    id: seasonPicker
                    objectName: "seasonPicker"
                    visible: series.seasons.length > 0
                    model: series.seasons
                    textRole: "name"
                    valueRole: "number"
                    implicitWidth: 200
                    currentIndex: series.seasons.findIndex(season => season.number === series.season)
                    onActivated: index => series.selectSeason(series.seasons[index].number)
                }
            }
            Label {
                objectName: "noEpisodes"
                visible: series.episodes.count === 0
                text: "No episodes were returned for this season."
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            // Tiles stay while an episode plays; its saves repaint them in place.
            Repeater {
                model: series.episodes
                delegate: MediaEpisodeTile {
                    required property int index
                    formatDuration: seconds => series.formatDuration(seconds)
                    Layout.fillWidth: true
                    onClicked: series.selectEpisodeAt(index)
                    onPlayRequested: resume => series.playEpisodeAt(index, resume)
                }
            }
        }
    }
}
