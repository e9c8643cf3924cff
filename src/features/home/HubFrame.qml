import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Velora.Features

// The home page of the active playlist: the top bar, then the library's body
// (welcome row, section tiles, rails) once HubScreenState has loaded it.
Page {
    id: hub

    required property RootScreenState rootState
    property StackView navigation

    objectName: "hubFrame"
    background: Rectangle { color: AppTheme.dark.background }

    // When settings close, the hub reads its settings and viewing data again and
    // reloads the library: organisation or network settings may have changed.
    function _openSettings() {
        VeloraRoute.pushSettings(hub.navigation, hub.rootState.storage, hub.rootState, () => {
            if (screen) {
                // The load first: the local state then sees it running and does not start another.
                screen.retry()
                screen.reloadLocalState()
            }
        })
    }
    // Pages open from their files rather than from components declared here:
    // a page made from this hub's component lives in the hub's context, which
    // dies when the hub is rebuilt for another playlist while the page is open.
    function _openPlaylists() {
        VeloraRoute.push(hub.navigation, Qt.resolvedUrl("PlaylistManagerScreen.qml"),
                         { playlists: hub.rootState, navigation: hub.navigation }, false)
    }
    function _openDiagnostics() {
        VeloraRoute.push(hub.navigation, Qt.resolvedUrl("DirectStreamTestScreen.qml"),
                         { storage: hub.rootState.storage, navigation: hub.navigation }, false)
    }
    // Opens a content section ("live", "movies" or "series") with query typed into its
    // search field, through the live TV screen, which holds every section. When it
    // closes, the rails are read again so they show what was watched.
    function openSection(section, query) {
        const page = VeloraRoute.push(hub.navigation, Qt.resolvedUrl("LiveTvScreen.qml"),
                                      { storage: hub.rootState.storage, playlists: hub.rootState,
                                        initialSection: section, initialSearchQuery: query || "",
                                        navigation: hub.navigation }, false)
        if (page)
            page.StackView.removed.connect(() => { if (screen) screen.reloadLocalState() })
    }
    function _openReplay() {
        VeloraRoute.push(hub.navigation, Qt.resolvedUrl("ReplayScreen.qml"),
                         { storage: hub.rootState.storage, playlists: hub.rootState,
                           navigation: hub.navigation }, false)
    }
    function _confirmDisconnect() {
        disconnectDialog.open()
    }

    header: Rectangle {
        objectName: "hubTopBar"
        height: 76
        color: AppTheme.dark.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 22
            anchors.rightMargin: 18
            spacing: 10

            Image {
                source: "qrc:/Velora/assets/branding/velora_mark.png"
                sourceSize.width: 76
                sourceSize.height: 76
                Layout.preferredWidth: 38
                Layout.preferredHeight: 38
                smooth: true
                mipmap: true
            }
            Label {
                textFormat: Text.StyledText
                text: "<font color='#FFFFFF'>Velora</font> <font color='#72DEFF'>Player</font>"
                font.pixelSize: 20
                font.weight: Font.ExtraBold
                Layout.rightMargin: 14
            }
            VeloraButton {
                objectName: "appearanceButton"
                text: "Appearance"
                iconName: "palette"
                onClicked: hub._openSettings()
            }
            VeloraButton {
                objectName: "playlistsButton"
                text: hub.rootState.sessionCount < 2 ? "Playlists" : "Change playlist"
                iconName: "server"
                onClicked: hub._openPlaylists()
            }
            VeloraButton {
                objectName: "settingsButton"
                text: "Settings"
                iconName: "settings"
                onClicked: hub._openSettings()
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "refreshButton"
                iconName: "refresh"
                tip: "Refresh library"
                enabled: !screen.loading
                onClicked: screen.refresh()
            }
            IconButton {
                objectName: "searchButton"
                iconName: "search"
                tip: "Search"
                // Searches the library already loaded, also while a refresh runs.
                enabled: screen.libraryLoaded
                onClicked: screen.openSearch()
            }
            Button {
                id: chip
                objectName: "profileChip"
                hoverEnabled: true
                implicitHeight: 40
                leftPadding: 12
                rightPadding: 14
                ToolTip.visible: hovered && !chipMenu.visible
                ToolTip.text: hub.rootState.activeProfileName
                Accessible.name: hub.rootState.activeProfileName
                Accessible.onPressAction: clicked()
                onClicked: chipMenu.open()
                contentItem: RowLayout {
                    spacing: 8
                    Icon { name: "person"; size: 20; color: AppTheme.dark.primary }
                    Label {
                        text: hub.rootState.activeProfileName
                        elide: Text.ElideRight
                        color: AppTheme.dark.textOnSurface
                        font.weight: Font.DemiBold
                        Layout.maximumWidth: 150
                    }
                }
                background: Rectangle {
                    radius: 20
                    color: chip.hovered ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04)
                    border.color: chip.visualFocus ? AppTheme.dark.primary : AppTheme.dark.outline
                }
                Menu {
                    id: chipMenu
                    objectName: "profileMenu"
                    y: chip.height + 6
                    x: chip.width - width
                    Material.theme: Material.Dark
                    MenuItem {
                        enabled: false
                        contentItem: Label {
                            text: hub.rootState.activeProfileName
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            color: AppTheme.dark.textOnSurface
                        }
                    }
                    MenuSeparator {}
                    MenuItem { objectName: "diagnosticsItem"; text: "Diagnostics"; onTriggered: hub._openDiagnostics() }
                    MenuItem { objectName: "disconnectItem"; text: "Disconnect playlist"; onTriggered: hub._confirmDisconnect() }
                }
            }
        }
    }

    HubScreenState {
        id: screen
        storage: hub.rootState.storage
        provider: hub.rootState.activeProvider
        playlistName: hub.rootState.activeProfileName
        onSectionRequested: (section, query) => hub.openSection(section, query)
        // The window's pages follow the stored motion setting from the first read on.
        onSettingsChanged: VeloraRoute.reduceMotion = screen.reduceMotion
        onStartupSectionRequested: section => hub._afterNextFrame(() => hub.openSection(section, ""))
        onSearchRequested: search => {
            VeloraRoute.push(hub.navigation, Qt.resolvedUrl("GlobalSearchScreen.qml"),
                             { search: search, navigation: hub.navigation }, false)
        }
    }
    Component.onCompleted: screen.start()

    // Runs fn once the window has drawn its next frame. The connection belongs to the
    // hub, so a hub that has gone by then runs nothing.
    property var _afterFrame: null
    function _afterNextFrame(fn) {
        hub._afterFrame = fn
        if (hub.Window.window)
            hub.Window.window.update()
    }
    Connections {
        target: hub._afterFrame ? hub.Window.window : null
        function onFrameSwapped() {
            const fn = hub._afterFrame
            hub._afterFrame = null
            fn()
        }
    }

    // The body: a spinner while the library loads, the error view when it failed,
    // otherwise the welcome row, the tiles and the rails.
    BusyIndicator {
        objectName: "hubSpinner"
        anchors.centerIn: parent
        running: screen.loading
        visible: running
    }
    HubError {
        anchors.fill: parent
        visible: !screen.loading && screen.error !== ""
        message: screen.error
        onRetry: screen.retry()
    }
    HubBody {
        anchors.fill: parent
        visible: !screen.loading && screen.error === ""
        hubState: screen
        profileName: hub.rootState.activeProfileName
        accountStatus: hub.rootState.activeAccountStatus
        onOpenSection: (section, query) => hub.openSection(section, query)
        onOpenReplay: hub._openReplay()
    }

    ConfirmDialog {
        id: disconnectDialog
        objectName: "disconnectDialog"
        title: "Disconnect playlist?"
        text: "Disconnect " + hub.rootState.activeProfileName + "? Your local favourites, ordering and resume positions will be kept."
        confirmLabel: "Disconnect"
        onConfirmed: hub.rootState.removeActivePlaylist()
    }

    Notice { id: notice; objectName: "hubNotice" }
    // A disconnect that failed (a locked secure store) leaves the playlist open and says why.
    Connections {
        target: hub.rootState
        function onErrorChanged() {
            if (hub.rootState.error !== "")
                notice.show(hub.rootState.error)
        }
    }
}
