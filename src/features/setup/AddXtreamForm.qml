import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Velora.Features

// The form panel of the add-playlist screen; every rule lives in AddXtreamState.
Pane {
    id: form

    required property AddXtreamState screen
    signal cancelRequested()
    signal connectionOptionsRequested()

    padding: 28
    background: Rectangle {
        radius: AppTheme.dark.cardRadius
        color: Qt.rgba(0.067, 0.078, 0.102, 0.92)
        border.color: AppTheme.dark.cardBorder
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 14

        Label {
            text: form.screen.title
            font.pixelSize: 30
            font.weight: Font.ExtraBold
            color: AppTheme.dark.textOnSurface
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, 0.7)
            text: form.screen.kind === "m3u" ? "Add an M3U playlist by its address or from a file, with its XMLTV guide if you have one."
                  : form.screen.serverListMode ? "Choose your server, then enter your username and password."
                                               : "Connect your Xtream account to load live TV, movies and series."
        }

        ErrorBanner {
            Layout.fillWidth: true
            visible: form.screen.restoreMessage.length > 0
            text: form.screen.restoreMessage
        }
        VeloraButton {
            visible: form.screen.restoreMessage.length > 0 && form.screen.canRetrySaved
            text: "Retry saved playlist"
            iconName: "refresh"
            enabled: !form.screen.connecting
            onClicked: form.screen.retrySaved()
        }
        VeloraButton {
            visible: form.screen.restoreMessage.length > 0 && form.screen.canRefreshSavedDns
            text: "Update provider DNS"
            objectName: "updateProviderDnsButton"
            iconName: "server"
            busy: form.screen.refreshing
            enabled: !form.screen.connecting && !form.screen.refreshing
            onClicked: form.screen.refreshSavedDns()
        }

        // Saved playlists this version cannot read: said, and removable with their login.
        Repeater {
            model: form.screen.unreadableSaved
            delegate: RowLayout {
                id: unreadableRow
                required property var modelData
                objectName: "unreadableSaved"
                Layout.fillWidth: true
                spacing: 10
                Icon { name: "warning"; size: 20; color: AppTheme.dark.error }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: AppTheme.dark.textOnSurface
                    text: unreadableRow.modelData.line
                }
                VeloraButton {
                    objectName: "removeUnreadableButton"
                    text: "Remove"
                    enabled: !form.screen.connecting
                    onClicked: form.screen.removeUnreadable(unreadableRow.modelData.id)
                }
            }
        }

        RowLayout {
            visible: form.screen.offersM3u
            spacing: 0
            Layout.fillWidth: true
            Repeater {
                model: [{ label: "Xtream Codes", kind: "xtream", icon: "server", name: "kindXtream" },
                        { label: "M3U playlist", kind: "m3u", icon: "playlists", name: "kindM3u" }]
                delegate: VeloraButton {
                    required property var modelData
                    objectName: modelData.name
                    Layout.fillWidth: true
                    text: modelData.label
                    iconName: modelData.icon
                    kind: form.screen.kind === modelData.kind ? "filled" : "outlined"
                    checkable: true
                    checked: form.screen.kind === modelData.kind
                    enabled: !form.screen.connecting
                    onClicked: form.screen.kind = modelData.kind
                }
            }
        }

        RowLayout {
            visible: form.screen.catalogConfigured && form.screen.kind === "xtream"
            spacing: 0
            Layout.fillWidth: true
            Repeater {
                model: [{ label: "Server list", list: true, icon: "server" }, { label: "Manual setup", list: false, icon: "link" }]
                delegate: VeloraButton {
                    required property var modelData
                    Layout.fillWidth: true
                    text: modelData.label
                    iconName: modelData.icon
                    kind: form.screen.serverListMode === modelData.list ? "filled" : "outlined"
                    checkable: true
                    checked: form.screen.serverListMode === modelData.list
                    enabled: !form.screen.connecting
                    onClicked: form.screen.serverListMode = modelData.list
                }
            }
        }

        // Server list.
        ProgressBar {
            visible: form.screen.serverListMode && form.screen.catalogLoading
            indeterminate: true
            Layout.fillWidth: true
        }
        RowLayout {
            visible: form.screen.serverListMode && form.screen.catalogError.length > 0
            Layout.fillWidth: true
            Label { text: form.screen.catalogError; color: AppTheme.dark.error; wrapMode: Text.Wrap; Layout.fillWidth: true }
            VeloraButton {
                kind: "text"
                text: "Retry server list"
                iconName: "refresh"
                enabled: !form.screen.catalogLoading
                onClicked: form.screen.loadCatalog()
            }
        }
        ColumnLayout {
            visible: form.screen.serverListMode
            Layout.fillWidth: true
            spacing: 4
            VeloraComboBox {
                id: serverChoice
                Layout.fillWidth: true
                model: form.screen.catalogEntries
                textRole: "label"
                valueRole: "id"
                displayText: currentIndex < 0 ? "Choose server" : currentText
                enabled: !form.screen.connecting && !form.screen.catalogLoading
                currentIndex: indexOfValue(form.screen.selectedId)
                onActivated: form.screen.selectedId = currentValue
                Accessible.name: "Choose server"
            }
            Label {
                visible: form.screen.choiceError.length > 0
                text: form.screen.choiceError
                color: AppTheme.dark.error
                font.pixelSize: 12
            }
        }

        // Manual setup.
        VeloraField {
            objectName: "nameField"
            visible: !form.screen.serverListMode
            Layout.fillWidth: true
            hint: "Playlist name (e.g. Home, UK, USA)"
            iconName: "list"
            error: form.screen.nameError
            text: form.screen.name
            input.onTextChanged: if (form.screen.name !== input.text) form.screen.name = input.text
            // The form opens ready to type, with the keyboard as well as the mouse.
            Component.onCompleted: if (visible) input.forceActiveFocus()
        }
        VeloraField {
            objectName: "serverField"
            visible: !form.screen.serverListMode && form.screen.kind === "xtream"
            Layout.fillWidth: true
            hint: "Server URL (e.g. http://provider.example:8080)"
            iconName: "link"
            error: form.screen.serverError
            text: form.screen.server
            input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            input.onTextChanged: if (form.screen.server !== input.text) form.screen.server = input.text
        }

        // M3U playlist.
        VeloraField {
            objectName: "playlistAddressField"
            visible: form.screen.kind === "m3u"
            Layout.fillWidth: true
            hint: "Playlist address or file (e.g. http://provider.example/playlist.m3u)"
            iconName: "playlists"
            error: form.screen.playlistAddressError
            text: form.screen.playlistAddress
            input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            input.onTextChanged: if (form.screen.playlistAddress !== input.text) form.screen.playlistAddress = input.text
            trailing: IconButton {
                objectName: "choosePlaylistFileButton"
                width: 36; height: 36
                onClicked: playlistFileDialog.open()
                tip: "Choose a playlist file"
                iconName: "storage"
                iconSize: 18
                iconColor: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        VeloraField {
            objectName: "guideAddressesField"
            visible: form.screen.kind === "m3u"
            Layout.fillWidth: true
            hint: "Guide addresses (optional, XMLTV, separated by commas)"
            iconName: "schedule"
            error: form.screen.guideAddressesError
            text: form.screen.guideAddresses
            input.inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            input.onTextChanged: if (form.screen.guideAddresses !== input.text) form.screen.guideAddresses = input.text
            onAccepted: form.screen.connect()
        }
        FileDialog {
            id: playlistFileDialog
            title: "Choose a playlist file"
            nameFilters: ["Playlists (*.m3u *.m3u8)", "All files (*)"]
            onAccepted: form.screen.choosePlaylistFile(selectedFile)
        }

        VeloraField {
            objectName: "usernameField"
            visible: form.screen.kind === "xtream"
            Layout.fillWidth: true
            hint: "Username"
            iconName: "person"
            error: form.screen.usernameError
            text: form.screen.username
            input.inputMethodHints: Qt.ImhNoAutoUppercase
            input.onTextChanged: if (form.screen.username !== input.text) form.screen.username = input.text
        }
        VeloraField {
            objectName: "passwordField"
            id: passwordField
            visible: form.screen.kind === "xtream"
            Layout.fillWidth: true
            hint: "Password"
            iconName: "lock"
            secret: !form.screen.passwordVisible
            error: form.screen.passwordError
            text: form.screen.password
            input.onTextChanged: if (form.screen.password !== input.text) form.screen.password = input.text
            onAccepted: form.screen.connect()
            trailing: IconButton {
                width: 36; height: 36
                onClicked: form.screen.passwordVisible = !form.screen.passwordVisible
                tip: form.screen.passwordVisible ? "Hide password" : "Show password"
                iconName: form.screen.passwordVisible ? "eyeOff" : "eye"
                iconSize: 18
                iconColor: Qt.rgba(1, 1, 1, 0.7)
            }
        }

        ColumnLayout {
            spacing: 0
            CheckBox {
                text: "Remember this playlist on this PC"
                checked: form.screen.remember
                enabled: !form.screen.connecting
                onToggled: form.screen.remember = checked
                Accessible.name: text
                Accessible.onPressAction: toggle()
            }
            Label {
                Layout.leftMargin: 12
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.6)
                text: form.screen.remember ? (form.screen.kind === "m3u" ? "The playlist and guide addresses are" : "Credentials are")
                                             + " protected by " + form.screen.platformName + " secure storage and used only by Velora."
                                           : "Session only. This playlist will disappear when Velora closes."
            }
        }

        Button {
            objectName: "connectionOptionsButton"
            flat: true
            font.capitalization: Font.MixedCase
            text: "Connection options · " + form.screen.connectionModeLabel
            enabled: !form.screen.connecting
            onClicked: form.connectionOptionsRequested()
            Accessible.name: text
            Accessible.onPressAction: clicked()
        }

        ErrorBanner {
            Layout.fillWidth: true
            visible: form.screen.errorMessage.length > 0
            text: form.screen.errorMessage
        }

        Button {
            id: connectButton
            objectName: "connectButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            highlighted: true
            enabled: !form.screen.connecting
            text: form.screen.connecting ? "Connecting…" : form.screen.submitLabel
            Accessible.name: text
            font.weight: AppTheme.dark.filledButtonWeight
            font.capitalization: Font.MixedCase
            Material.background: AppTheme.dark.primary
            Material.foreground: AppTheme.dark.textOnPrimary
            onClicked: form.screen.connect()
            Accessible.onPressAction: clicked()
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                BusyIndicator { visible: form.screen.connecting; running: visible; implicitWidth: 20; implicitHeight: 20; Material.accent: "white" }
                Icon { visible: !form.screen.connecting; name: "add"; size: 18; color: AppTheme.dark.textOnPrimary }
                Label { text: connectButton.text; font.weight: Font.ExtraBold; color: AppTheme.dark.textOnPrimary }
                Item { Layout.fillWidth: true }
            }
        }
        // While connecting it gives up on the connection (an address that never
        // stops sending would otherwise hold the form); otherwise it closes the page.
        VeloraButton {
            objectName: "cancelButton"
            visible: form.screen.canCancel || form.screen.cancellable
            enabled: !form.screen.connecting || form.screen.cancellable
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            text: "Cancel"
            onClicked: form.screen.connecting ? form.screen.cancelConnecting() : form.cancelRequested()
        }
    }
}
