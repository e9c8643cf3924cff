import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velora.Core
import Velora.Features

// Connection mode, secure DNS, HTTPS preference and the user's proxy; stored only on Save.
VeloraDialog {
    id: dialog

    required property AppStorage storage
    // The open playlists, which a save reaches at once; none before the first connects.
    property OpenPlaylists playlists: null
    property bool savedResult: false

    objectName: "connectionOptionsDialog"
    // Cancel is disabled while a save runs, and so is Escape.
    closePolicy: setup.saving ? Popup.NoAutoClose : Popup.CloseOnEscape
    topPadding: 24
    onAboutToShow: { savedResult = false; setup.open() }

    NetworkSetupState {
        id: setup
        storage: dialog.storage
        playlists: dialog.playlists
        onSaved: { dialog.savedResult = true; dialog.close() }
    }

    header: RowLayout {
        spacing: 10
        Item { implicitWidth: 14 }
        Icon { name: "shield"; color: AppTheme.dark.primary; size: 22; Layout.topMargin: 16 }
        Label {
            Layout.fillWidth: true
            text: "Connection options"
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            color: AppTheme.dark.textOnSurface
            topPadding: 22
            bottomPadding: 6
        }
    }

    contentItem: Item {
        implicitWidth: 650
        implicitHeight: setup.loading ? 180 : Math.min(options.implicitHeight, 560)

        BusyIndicator { anchors.centerIn: parent; running: setup.loading; visible: setup.loading }

        Flickable {
            anchors.fill: parent
            visible: !setup.loading
            contentHeight: options.implicitHeight
            clip: true
            ColumnLayout {
                id: options
                width: parent.width
                spacing: 14

                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.72)
                    text: "Use Direct for normal connections. Enhanced Privacy can prefer HTTPS and use encrypted DNS for HTTP Xtream hosts. Custom Proxy uses your own HTTP proxy."
                }
                RowLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Repeater {
                        model: [{ label: "Direct", value: "direct" }, { label: "Enhanced", value: "enhanced" }, { label: "Proxy", value: "proxy" }]
                        delegate: VeloraButton {
                            required property var modelData
                            Layout.fillWidth: true
                            // The chosen part is tonal: readable light text on the dark container.
                            kind: checked ? "tonal" : "outlined"
                            text: modelData.label
                            checkable: true
                            checked: setup.mode === modelData.value
                            onClicked: setup.mode = modelData.value
                        }
                    }
                }
                Label { text: "Secure DNS resolver"; color: Qt.rgba(1, 1, 1, 0.72) }
                VeloraComboBox {
                    Layout.fillWidth: true
                    model: [{ text: "Cloudflare 1.1.1.1", value: "cloudflare" }, { text: "Google Public DNS", value: "google" }, { text: "Quad9", value: "quad9" }]
                    textRole: "text"
                    valueRole: "value"
                    currentIndex: indexOfValue(setup.secureDnsProvider)
                    onActivated: setup.secureDnsProvider = currentValue
                    Accessible.name: "Secure DNS resolver"
                }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Prefer HTTPS when supported"; color: AppTheme.dark.textOnSurface }
                        Label { text: "The original provider URL is kept if the HTTPS probe fails."; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 12; wrapMode: Text.Wrap; Layout.fillWidth: true }
                    }
                    Switch {
                        checked: setup.preferHttps
                        onToggled: setup.preferHttps = checked
                        Accessible.name: "Prefer HTTPS when supported"
                        Accessible.onPressAction: toggle()
                    }
                }
                Rectangle { visible: setup.mode === "proxy"; Layout.fillWidth: true; height: 1; color: AppTheme.dark.divider }
                VeloraField {
                    objectName: "proxyAddressField"
                    visible: setup.mode === "proxy"
                    Layout.fillWidth: true
                    hint: "HTTP proxy (e.g. http://proxy.example:3128)"
                    iconName: "server"
                    text: setup.proxyAddress
                    input.onTextChanged: if (setup.proxyAddress !== input.text) setup.proxyAddress = input.text
                }
                VeloraField {
                    objectName: "proxyUsernameField"
                    visible: setup.mode === "proxy"
                    Layout.fillWidth: true
                    hint: "Proxy username (optional)"
                    iconName: "person"
                    text: setup.proxyUsername
                    input.onTextChanged: if (setup.proxyUsername !== input.text) setup.proxyUsername = input.text
                }
                VeloraField {
                    objectName: "proxyPasswordField"
                    visible: setup.mode === "proxy"
                    Layout.fillWidth: true
                    hint: "Proxy password (optional)"
                    iconName: "lock"
                    secret: !setup.passwordVisible
                    input.passwordCharacter: "•"
                    text: setup.proxyPassword
                    input.onTextChanged: if (setup.proxyPassword !== input.text) setup.proxyPassword = input.text
                    trailing: IconButton {
                        objectName: "proxyPasswordToggle"
                        width: 36; height: 36
                        onClicked: setup.passwordVisible = !setup.passwordVisible
                        tip: setup.passwordVisible ? "Hide password" : "Show password"
                        iconName: setup.passwordVisible ? "eyeOff" : "eye"
                        iconSize: 18
                        iconColor: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
                Label {
                    visible: setup.errorText.length > 0
                    text: setup.errorText
                    color: AppTheme.dark.error
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }

    footer: DialogButtonBox {
        background: null
        VeloraButton {
            kind: "text"
            text: "Cancel"
            enabled: !setup.saving
            DialogButtonBox.buttonRole: Dialog.RejectRole
        }
        VeloraButton {
            kind: "filled"
            text: "Save"
            iconName: "save"
            busy: setup.saving
            enabled: !setup.saving && !setup.loading
            onClicked: setup.save()
        }
    }
    onRejected: savedResult = false
}
