import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Features

// Live TV of the active playlist: categories, channels, and the player with the guide.
Page {
    id: page

    required property AppStorage storage
    required property OpenPlaylists playlists
    property string initialSection: "live"
    property string initialSearchQuery: ""
    property StackView navigation

    readonly property LiveTvScreenState screenState: screen

    objectName: "liveTvScreen"
    background: Rectangle { color: AppTheme.dark.background }

    LiveTvScreenState {
        id: screen
        objectName: "liveTvState"
        storage: page.storage
        playlists: page.playlists
        initialSection: page.initialSection
        initialSearchQuery: page.initialSearchQuery
        onNoticeRequested: function(message) { notice.show(message) }
        onRemovePlaylistConfirmationRequested: removeDialog.open()
        onCloseRequested: VeloraRoute.pop(page.navigation, false)
        onCloseAllRequested: VeloraRoute.popToFirst(page.navigation, false)
        onContentScreenRequested: (section, query, instant) => page._openContent(section, query, instant)
        onSettingsScreenRequested: page._openSettings()
    }
    Component.onCompleted: screen.start()

    // The movies and series screens open above this page and borrow its player.
    function _contentPage(section) {
        return Qt.resolvedUrl(section === "movies" ? "MoviesScreen.qml" : "SeriesScreen.qml")
    }
    function _contentProperties(query) {
        return { storage: page.storage, playlists: page.playlists, player: screen.player,
                 initialSearchQuery: query, navigation: page.navigation }
    }
    function _openContent(section, query, instant) {
        page._watchContent(VeloraRoute.push(page.navigation, page._contentPage(section), page._contentProperties(query), instant),
                           section)
    }
    // The other section takes the place of the content page, with the normal transition.
    function _replaceContent(section) {
        page._watchContent(VeloraRoute.replace(page.navigation, page._contentPage(section), page._contentProperties(""), false),
                           section)
    }
    function _watchContent(content, section) {
        if (!content) {
            screen.contentScreenDone()
            return
        }
        content.switchRequested.connect(() => page._replaceContent(section === "movies" ? "series" : "movies"))
        // Only when this page is back on top: a replaced page leaves its successor above.
        content.StackView.removed.connect(() => {
            if (page && page.navigation && page.navigation.currentItem === page)
                screen.contentScreenDone()
        })
    }
    function _openSettings() {
        VeloraRoute.pushSettings(page.navigation, page.storage, page.playlists,
                                 () => { if (page && screen) screen.settingsScreenDone() })
    }
    function _openDiagnostics() {
        VeloraRoute.push(page.navigation, Qt.resolvedUrl("DirectStreamTestScreen.qml"),
                         { storage: page.storage, navigation: page.navigation }, false)
    }

    header: LiveTopBar {
        screen: screen
        onDiagnosticsRequested: page._openDiagnostics()
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        LiveCategoryPanel {
            screen: screen
            Layout.preferredWidth: 225
            Layout.minimumWidth: 225
            Layout.maximumWidth: 225
            Layout.fillHeight: true
        }
        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: AppTheme.dark.divider }
        LiveChannelPanel {
            screen: screen
            visible: !screen.guide.shown
            Layout.preferredWidth: 370
            Layout.minimumWidth: 370
            Layout.maximumWidth: 370
            Layout.fillHeight: true
        }
        Rectangle { visible: !screen.guide.shown; Layout.fillHeight: true; implicitWidth: 1; color: AppTheme.dark.divider }

        // The programme guide grid in place of the channel and main columns.
        Loader {
            id: guideLoader
            active: screen.guide.shown
            visible: active
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: GuidePanel { anchors.fill: parent; screen: page.screenState }
        }

        // The main column: video, summary row, error banner and guide.
        ColumnLayout {
            visible: !screen.guide.shown
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.fillHeight: true
            Layout.margins: 16
            spacing: 12

            Item {
                id: mainVideoSlot
                objectName: "mainVideoSlot"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
            LivePlayerSummary {
                screen: screen
                Layout.fillWidth: true
            }
            LivePlaybackErrorBanner {
                message: screen.playbackError
                reconnectEnabled: screen.hasSelected
                onReconnectRequested: screen.reconnectSelected()
                onDismissRequested: screen.dismissPlaybackError()
                visible: screen.playbackError.length > 0
                Layout.fillWidth: true
            }
            LiveProgrammePanel {
                screen: screen
                Layout.fillWidth: true
            }
        }
    }

    // One picture for the one player: in the main column, or in the guide's corner.
    LiveVideoArea {
        id: videoArea
        parent: screen.guide.shown && guideLoader.item ? guideLoader.item.videoSlot : mainVideoSlot
        anchors.fill: parent
        player: screen.player
        hint: "Choose a channel to start watching"
        hintShown: !screen.hasSelected
        externalShown: screen.hasSelected && screen.playingExternally
        canSkip: screen.channels.count > 0
        suspended: screen.contentOpen
        onPreviousRequested: screen.zap(-1)
        onNextRequested: screen.zap(1)
    }

    ConfirmDialog {
        id: removeDialog
        objectName: "removePlaylistDialog"
        property bool _removing: false
        title: "Remove playlist?"
        text: "This removes " + screen.profileName + " from Velora. If the playlist was remembered, its saved credentials are deleted as well."
        confirmLabel: "Remove"
        onAboutToShow: _removing = false
        onConfirmed: _removing = true
        onClosed: screen.answerRemovePlaylist(_removing)
    }

    Notice { id: notice; objectName: "liveTvNotice" }
}
