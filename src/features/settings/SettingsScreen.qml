import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Providers
import Velora.Features

// The settings of the active playlist's session: a draft stored by "Save
// changes", seven sections on a navigation rail. Leaving drops the draft. The
// page that opens it reads settings and library again when it is removed
// (StackView.removed); storedChanges says whether anything was stored.
Page {
    id: page

    required property AppStorage storage
    required property OpenPlaylists playlists
    property StackView navigation
    readonly property bool storedChanges: settingsState.storedChanges
    readonly property var sectionLabels: ["Guide & time", "Playback", "Content & ordering", "Home & experience",
                                          "Network & privacy", "Privacy & data", "About & diagnostics"]
    readonly property var sectionIcons: ["schedule", "playCircle", "category", "home", "shield", "lock", "info"]

    objectName: "settingsScreen"
    background: Rectangle { color: AppTheme.dark.background }

    SettingsScreenState {
        id: settingsState
        storage: page.storage
        playlists: page.playlists
        onNoticeRequested: (message) => {
            notice.show(message)
            Qt.callLater(page._keepAboveNotice)
        }
        onStateChanged: Qt.callLater(page._keepAboveNotice)
        // Stored settings take effect at once for the window's motion.
        onSettingsStored: VeloraRoute.reduceMotion = settingsState.draft.reduceMotion
        // The first page (the root screen) shows the notice: this page goes with the others.
        onReturnToFirstPageRequested: (message) => {
            const first = page.navigation ? page.navigation.get(0, StackView.DontLoad) : null
            if (page.navigation)
                VeloraRoute.popToFirst(page.navigation)
            if (first && first.showNotice)
                first.showNotice(message)
        }
        onConfirmationRequested: (title, message) => {
            confirm.title = title
            confirm.text = message
            confirm.answered = false
            confirm.open()
        }
    }
    Component.onCompleted: settingsState.start()

    function _openOrganiser() {
        VeloraRoute.push(page.navigation, Qt.resolvedUrl("ContentOrganisationScreen.qml"),
                         { storage: page.storage, provider: settingsState.provider, playlistName: settingsState.profileName,
                           navigation: page.navigation }, false)
    }
    function _openDiagnostics() {
        VeloraRoute.push(page.navigation, Qt.resolvedUrl("DirectStreamTestScreen.qml"),
                         { storage: page.storage, navigation: page.navigation }, false)
    }

    // The preview line names the current minute.
    Timer { interval: 15000; running: true; repeat: true; onTriggered: settingsState.tick() }

    header: Rectangle {
        objectName: "settingsTopBar"
        height: 64
        color: AppTheme.dark.surface
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 18
            spacing: 10
            IconButton {
                objectName: "backButton"
                visible: page.navigation !== null
                tip: "Back"
                iconName: "arrowBack"
                onClicked: VeloraRoute.pop(page.navigation, false)
            }
            Icon { name: "settings"; size: 24; color: AppTheme.dark.primary }
            Label {
                text: "Settings"
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                color: AppTheme.dark.textOnSurface
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "playlistName"
                Layout.maximumWidth: 320
                text: settingsState.profileName
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, 0.7)
            }
            VeloraButton {
                id: saveButton
                objectName: "saveButton"
                kind: "filled"
                iconName: settingsState.saving ? "none" : "save"
                text: "Save changes"
                enabled: !settingsState.saving && !settingsState.proxyLoading
                onClicked: settingsState.save()
                BusyIndicator {
                    x: saveButton.leftPadding - 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26; height: 26
                    visible: settingsState.saving
                    running: visible
                }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The navigation rail, labels always shown.
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 148
            color: AppTheme.dark.surface
            Column {
                anchors.top: parent.top
                anchors.topMargin: 14
                width: parent.width
                spacing: 6
                Repeater {
                    model: page.sectionLabels
                    delegate: AbstractButton {
                        id: destination
                        required property int index
                        required property string modelData
                        readonly property bool current: settingsState.section === index
                        objectName: "railItem" + index
                        width: parent.width
                        height: Math.max(72, implicitContentHeight + 12)
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        text: modelData
                        Accessible.role: Accessible.PageTab
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: current
                        Accessible.onPressAction: clicked()
                        onClicked: settingsState.section = index
                        contentItem: Column {
                            spacing: 4
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 56
                                height: 30
                                radius: 15
                                color: destination.current ? AppTheme.dark.primaryContainer
                                     : destination.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                                border.width: destination.visualFocus ? 1.5 : 0
                                border.color: AppTheme.dark.primary
                                Icon {
                                    anchors.centerIn: parent
                                    name: page.sectionIcons[destination.index]
                                    size: 20
                                    color: destination.current ? AppTheme.dark.textOnPrimaryContainer : Qt.rgba(1, 1, 1, 0.7)
                                }
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: destination.text
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                font.weight: destination.current ? Font.Bold : Font.Normal
                                color: destination.current ? AppTheme.dark.textOnSurface : Qt.rgba(1, 1, 1, 0.7)
                            }
                        }
                        background: null
                    }
                }
            }
        }
        Rectangle { Layout.fillHeight: true; Layout.preferredWidth: 1; color: AppTheme.dark.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            // A failed save shows here whichever section is open, saying what was
            // stored and what was not.
            ErrorBanner {
                objectName: "saveError"
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.topMargin: 16
                visible: text.length > 0
                text: settingsState.saveError
            }

            // The section, scrolling, at most 980 wide.
            Flickable {
                id: scroller
                objectName: "settingsContent"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: sectionLoader.height + 32 + Math.max(32, page.noticeRoom)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                Loader {
                    id: sectionLoader
                    x: Math.max(32, (scroller.width - width) / 2)
                    y: 32
                    width: Math.min(980, scroller.width - 64)
                    sourceComponent: [guide, playback, content, experience, network, privacy, about][settingsState.section]
                    onLoaded: scroller.contentY = 0
                }
            }
        }
    }

    Component { id: guide; SettingsGuideSection { screen: settingsState } }
    Component { id: playback; SettingsPlaybackSection { screen: settingsState } }
    Component { id: content; SettingsContentSection { screen: settingsState; onOrganiserRequested: page._openOrganiser() } }
    Component { id: experience; SettingsExperienceSection { screen: settingsState } }
    Component { id: network; SettingsNetworkSection { screen: settingsState } }
    Component { id: privacy; SettingsPrivacySection { screen: settingsState } }
    Component { id: about; SettingsAboutSection { screen: settingsState; onDiagnosticsRequested: page._openDiagnostics() } }

    ConfirmDialog {
        id: confirm
        objectName: "settingsConfirmDialog"
        property bool answered: false
        confirmLabel: "Continue"
        onConfirmed: {
            if (!answered) { answered = true; settingsState.answerConfirmation(true) }
        }
        // Cancel, Escape and a click outside all answer no; the accepted
        // signal may come after closing starts, so the no waits a turn.
        onClosed: Qt.callLater(() => { if (!answered) { answered = true; settingsState.answerConfirmation(false) } })
    }

    ProviderDnsDialog { chooser: settingsState.dnsChooser }

    Notice { id: notice; objectName: "settingsNotice" }

    // A notice floats over the bottom of the window: an error line of the section
    // shown at the same time is scrolled above it (the content keeps room below
    // its last card for that).
    readonly property real noticeRoom: notice.height + notice.anchors.bottomMargin + 8
    function _keepAboveNotice() {
        const line = sectionLoader.item ? sectionLoader.item.errorLine : null
        if (!notice.visible || !line || !line.visible)
            return
        const lineBottom = line.mapToItem(null, 0, line.height).y
        const noticeTop = notice.mapToItem(null, 0, 0).y - 8
        if (lineBottom <= noticeTop)
            return
        const most = Math.max(0, scroller.contentHeight - scroller.height)
        scroller.contentY = Math.min(most, scroller.contentY + lineBottom - noticeTop)
    }
}
