import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Features

// The first page: restoring view, first-playlist form, or the active playlist's hub.
Page {
    id: root

    required property AppStorage storage
    required property StackView navigation

    objectName: "rootScreen"
    background: Rectangle { color: AppTheme.dark.background }

    RootScreenState {
        id: sessions
        storage: root.storage
        onAddPageRequested: function(screen) {
            VeloraRoute.push(root.navigation, addPage, { screen: screen, navigation: root.navigation }, false)
        }
        onConfirmationRequested: (title, message) => {
            confirm.title = title
            confirm.text = message
            confirm.answered = false
            confirm.open()
        }
    }

    // A notice from a page that closed on the way back here. Made on first use: the
    // notice lives in the window's overlay, which this page has only once it is shown.
    property Notice _notice: null
    function showNotice(message) {
        if (!_notice)
            _notice = noticeComponent.createObject(root, { objectName: "rootNotice" })
        _notice.show(message)
    }
    Component { id: noticeComponent; Notice {} }
    Component.onCompleted: sessions.start()

    Component {
        id: addPage
        AddXtreamScreen {
            StackView.onRemoved: screen.pageClosed()
        }
    }

    // Which view shows; the hub is keyed by playlist and server, so a change rebuilds it.
    readonly property string view: sessions.restoring ? "restoring" : sessions.hasActiveSession ? "hub:" + sessions.hubKey : "form"
    onViewChanged: loader.reload()

    Loader {
        id: loader
        anchors.fill: parent
        function reload() {
            // Given the same component again the Loader keeps its item, so a
            // new hub key would keep the old playlist's hub: clear it first.
            sourceComponent = null
            if (root.view === "restoring")
                sourceComponent = restoringView
            else if (root.view === "form")
                sourceComponent = formView
            else
                sourceComponent = hubView
        }
        Component.onCompleted: reload()
    }

    Component {
        id: restoringView
        Item {
            objectName: "restoringView"
            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16
                BusyIndicator { running: true; Layout.alignment: Qt.AlignHCenter }
                Label { text: "Restoring saved playlists…"; color: AppTheme.dark.textOnSurface; Layout.alignment: Qt.AlignHCenter }
                // A playlist that takes long is named, and can be skipped.
                Label {
                    objectName: "restoreWaitingLabel"
                    visible: sessions.restoreWaitingFor.length > 0
                    text: "Still waiting for " + sessions.restoreWaitingFor + "…"
                    color: Qt.rgba(1, 1, 1, 0.7)
                    Layout.alignment: Qt.AlignHCenter
                }
                VeloraButton {
                    objectName: "skipRestoreButton"
                    visible: sessions.restoreWaitingFor.length > 0
                    text: "Skip " + sessions.restoreWaitingFor
                    Layout.alignment: Qt.AlignHCenter
                    focus: visible
                    onClicked: sessions.skipRestoring()
                }
            }
        }
    }
    Component {
        id: formView
        AddXtreamScreen {
            screen: sessions.firstPlaylistForm()
            navigation: null
        }
    }
    Component {
        id: hubView
        HubFrame {
            rootState: sessions
            navigation: root.navigation
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "rootConfirmDialog"
        property bool answered: false
        confirmLabel: "Continue"
        onConfirmed: {
            if (!answered) { answered = true; sessions.answerConfirmation(true) }
        }
        onClosed: Qt.callLater(() => { if (!answered) { answered = true; sessions.answerConfirmation(false) } })
    }
    ProviderDnsDialog { chooser: sessions.dnsChooser }
}
