import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Features

// The page of the movies and series screens: the top bar, then the category
// column (225 wide), the grid and the detail column sharing the rest.
Page {
    id: page

    required property MediaScreenState screen
    required property string section          // "movies" or "series"
    property StackView navigation
    property AppStorage storage
    // The grid's and the detail column's shares of the width.
    property int gridShare: 6
    property int detailShare: 5
    property alias gridPanel: gridLoader.item
    property Component grid
    // Escape leaves as the "Live TV" button does: the player stops and the place in
    // the film or episode is kept.
    function leaveWithEscape() { screen.openLiveTv() }
    property Component detail

    background: Rectangle { color: AppTheme.dark.background }

    Connections {
        target: page.screen
        function onNoticeRequested(message) { notice.show(message) }
        function onRemovePlaylistConfirmationRequested() { removeDialog.open() }
        function onCloseRequested() { VeloraRoute.pop(page.navigation, false) }
        function onCloseAllRequested() { VeloraRoute.popToFirst(page.navigation, false) }
        function onSettingsScreenRequested() {
            VeloraRoute.pushSettings(page.navigation, page.storage, page.screen.playlists,
                                     () => { if (page && page.screen) page.screen.settingsScreenDone() })
        }
    }

    header: MediaTopBar {
        screen: page.screen
        section: page.section
        onDiagnosticsRequested: VeloraRoute.push(page.navigation, Qt.resolvedUrl("DirectStreamTestScreen.qml"),
                                                 { storage: page.storage, navigation: page.navigation }, false)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        MediaCategoryPanel {
            screen: page.screen
            heading: page.section === "movies" ? "MOVIES" : "SERIES"
            allLabel: page.section === "movies" ? "All movies" : "All series"
            Layout.preferredWidth: 225
            Layout.fillHeight: true
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: AppTheme.dark.divider }
        Loader {
            id: gridLoader
            sourceComponent: page.grid
            Layout.fillHeight: true
            Layout.preferredWidth: Math.floor((page.width - 227) * page.gridShare / (page.gridShare + page.detailShare))
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: AppTheme.dark.divider }
        Loader {
            sourceComponent: page.detail
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "removePlaylistDialog"
        property bool _removing: false
        title: "Remove playlist?"
        text: "This ends the current session and returns to the Xtream login screen."
        confirmLabel: "Remove"
        onAboutToShow: _removing = false
        onConfirmed: _removing = true
        onClosed: page.screen.answerRemovePlaylist(_removing)
    }

    Notice { id: notice; objectName: "mediaNotice" }
}
