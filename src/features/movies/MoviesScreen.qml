import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Features
import Velora.Player

// The movies of the active playlist, opened above live TV with its player.
MediaScreenFrame {
    id: moviesPage

    required property OpenPlaylists playlists
    required property PlayerService player
    property string initialViewKey: ""
    property string initialSearchQuery: ""
    // Asks the live TV screen to put the series screen in this page's place.
    signal switchRequested()

    objectName: "moviesScreen"
    section: "movies"
    gridShare: 6
    detailShare: 5
    screen: MoviesScreenState {
        id: movies
        objectName: "moviesState"
        storage: moviesPage.storage
        playlists: moviesPage.playlists
        player: moviesPage.player
        initialViewKey: moviesPage.initialViewKey
        initialSearchQuery: moviesPage.initialSearchQuery
        onSwitchRequested: moviesPage.switchRequested()
    }
    Component.onCompleted: movies.start()

    grid: MediaGridPanel {
        screen: movies
        searchHint: "Search movies"
        countSuffix: " titles"
        errorTitle: "Movies could not be loaded"
        emptyTitle: "No movies here"
        resumePrefix: "Resume "
        kindLabel: "Movie"
        columnWidth: 170
        maxColumns: 7
        cellRatio: 0.6
        rowGap: 14
        columnGap: 12
    }
    detail: MediaDetailFrame {
        screen: movies
        emptyTitle: "Choose a movie"
        emptyText: "Select a poster to see its details and start watching."
        metadata: Label {
            objectName: "movieMetadata"
            text: movies.detail.metadata || ""
            color: Qt.rgba(1, 1, 1, 0.7)
            wrapMode: Text.Wrap
        }
        actions: RowLayout {
            spacing: 10
            VeloraButton {
                objectName: "resumeButton"
                kind: "filled"
                iconName: "playArrow"
                visible: movies.selectedSavedSeconds >= 30
                enabled: !movies.starting
                text: "Resume at " + movies.formatDuration(movies.selectedSavedSeconds)
                onClicked: movies.playSelected(true)
            }
            VeloraButton {
                objectName: "playFromStartButton"
                kind: "outlined"
                iconName: "refresh"
                enabled: !movies.starting
                text: movies.selectedSavedSeconds >= 30 ? "Play from start" : "Play movie"
                onClicked: movies.playSelected(false)
            }
        }
    }
}
