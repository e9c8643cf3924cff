import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Network & privacy": connection mode, secure DNS and HTTPS, the user's proxy
// and the connection diagnostics. The choices are stored by "Save changes";
// "Clear saved proxy" and "Run diagnostics" act at once.
SettingsSection {
    id: section
    // The line the screen keeps clear of a notice.
    readonly property Item errorLine: errorLabel

    readonly property string platform: section.screen.platformName

    objectName: "networkSection"
    title: "Network & privacy"
    description: "Choose how Velora reaches your provider and diagnose DNS or routing problems without using Velora-owned relay servers."

    SettingsCard {
        objectName: "providerDnsCard"
        visible: section.screen.canRefreshProviderDns
        title: "Provider DNS"
        description: "Fetch the latest server address from the provider list. Choose a server tier once for a manually added playlist. Your username and password stay on this PC."
        VeloraButton {
            objectName: "updateProviderDnsButton"
            text: "Update provider DNS"
            iconName: "refresh"
            busy: section.screen.refreshingProviderDns
            enabled: !section.screen.refreshingProviderDns
            onClicked: section.screen.refreshProviderDns()
        }
        Label {
            objectName: "providerDnsStatus"
            visible: text.length > 0
            text: section.screen.providerDnsStatus
            color: Qt.rgba(1, 1, 1, 0.78)
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    SettingsCard {
        title: "Connection mode"
        description: "Direct uses " + section.platform + " networking. Enhanced Privacy adds encrypted DNS resolution for HTTP Xtream hosts and can prefer HTTPS. Custom Proxy routes provider API traffic and supported HTTP streams through your own proxy."
        SettingsSegments {
            objectName: "modeSelector"
            name: "Connection mode"
            options: [{ label: "Direct", value: "direct" }, { label: "Enhanced", value: "enhanced" }, { label: "Custom proxy", value: "proxy" }]
            value: section.draft.networkPrivacyMode
            onSelected: (value) => section.screen.change("networkPrivacyMode", value)
        }
    }

    SettingsCard {
        title: "Secure DNS & HTTPS"
        description: "Encrypted DNS helps detect or bypass ordinary DNS interference for HTTP provider hosts. HTTPS remains hostname-validated; Velora never disables certificate verification."
        SettingsDropdown {
            objectName: "secureDnsDropdown"
            label: "Secure DNS resolver"
            options: [{ text: "Cloudflare 1.1.1.1", value: "cloudflare" }, { text: "Google Public DNS", value: "google" }, { text: "Quad9", value: "quad9" }]
            // Anything else reads as Cloudflare, as the connection does.
            value: ["cloudflare", "google", "quad9"].indexOf(section.draft.secureDnsProvider) >= 0 ? section.draft.secureDnsProvider : "cloudflare"
            onChosen: (value) => section.screen.change("secureDnsProvider", value)
        }
        SettingsSwitch {
            objectName: "preferHttpsSwitch"
            title: "Prefer HTTPS when the provider supports it"
            subtitle: "Velora probes the same Xtream endpoint over HTTPS and upgrades only when the server responds successfully."
            checked: section.draft.preferHttps
            onToggled: (on) => section.screen.change("preferHttps", on)
        }
        SettingsInfoBox {
            text: "Enhanced mode can use a DoH-resolved IP directly for HTTP Xtream hosts while preserving the provider Host header. For HTTPS hosts, normal TLS hostname validation is retained instead of bypassing certificate security."
        }
    }

    SettingsCard {
        objectName: "proxyCard"
        visible: section.draft.networkPrivacyMode === "proxy"
        title: "Custom HTTP proxy"
        description: "Use a proxy you control or subscribe to. Proxy credentials are stored in " + section.platform + " secure storage, not in the local store. The built-in player's proxy applies to HTTP stream addresses; external VLC keeps its own network settings."
        BusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: section.screen.proxyLoading
            running: visible
        }
        VeloraField {
            objectName: "proxyAddressField"
            visible: !section.screen.proxyLoading
            Layout.fillWidth: true
            hint: "Proxy address (e.g. http://proxy.example:3128)"
            iconName: "server"
            input.inputMethodHints: Qt.ImhUrlCharactersOnly
            text: section.screen.proxyAddress
            input.onTextChanged: if (section.screen.proxyAddress !== input.text) section.screen.proxyAddress = input.text
        }
        VeloraField {
            objectName: "proxyUsernameField"
            visible: !section.screen.proxyLoading
            Layout.fillWidth: true
            hint: "Proxy username (optional)"
            iconName: "person"
            text: section.screen.proxyUsername
            input.onTextChanged: if (section.screen.proxyUsername !== input.text) section.screen.proxyUsername = input.text
        }
        VeloraField {
            objectName: "proxyPasswordField"
            visible: !section.screen.proxyLoading
            Layout.fillWidth: true
            hint: "Proxy password (optional)"
            iconName: "lock"
            secret: !section.screen.proxyPasswordVisible
            input.passwordCharacter: "•"
            text: section.screen.proxyPassword
            input.onTextChanged: if (section.screen.proxyPassword !== input.text) section.screen.proxyPassword = input.text
            trailing: IconButton {
                objectName: "proxyPasswordToggle"
                width: 36; height: 36
                onClicked: section.screen.proxyPasswordVisible = !section.screen.proxyPasswordVisible
                tip: section.screen.proxyPasswordVisible ? "Hide proxy password" : "Show proxy password"
                iconName: section.screen.proxyPasswordVisible ? "eyeOff" : "eye"
                iconSize: 18
                iconColor: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        VeloraButton {
            objectName: "clearProxyButton"
            visible: !section.screen.proxyLoading
            kind: "text"
            iconName: "delete"
            text: "Clear saved proxy"
            onClicked: section.screen.clearSavedProxy()
        }
    }

    SettingsCard {
        title: "Connection diagnostics"
        description: "Compare " + section.platform + " DNS with encrypted DNS, test the provider API, check HTTPS support and verify a custom proxy when one is selected."
        VeloraButton {
            id: runButton
            objectName: "runDiagnosticsButton"
            kind: "tonal"
            iconName: section.screen.diagnosticsRunning ? "none" : "monitorHeart"
            text: section.screen.diagnosticsRunning ? "Testing connection…" : "Run diagnostics"
            enabled: !section.screen.diagnosticsRunning
            onClicked: section.screen.runNetworkDiagnostics()
            BusyIndicator {
                x: runButton.leftPadding - 4
                anchors.verticalCenter: parent.verticalCenter
                width: 26; height: 26
                visible: section.screen.diagnosticsRunning
                running: visible
            }
        }
        Label {
            id: errorLabel
            objectName: "networkError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: section.screen.networkError
            color: AppTheme.dark.error
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            objectName: "diagnosticsResult"
            Layout.fillWidth: true
            visible: section.screen.hasDiagnostics
            spacing: 10
            Repeater {
                model: section.screen.diagnosticsRows
                delegate: RowLayout {
                    id: diagnosticsRow
                    required property var modelData
                    objectName: "diagnosticsRow"
                    Layout.fillWidth: true
                    spacing: 12
                    Icon {
                        Layout.alignment: Qt.AlignTop
                        name: diagnosticsRow.modelData.tone === "good" ? "checkCircle" : diagnosticsRow.modelData.tone === "bad" ? "error" : "info"
                        size: 20
                        color: diagnosticsRow.modelData.tone === "good" ? "#5BD69A" : diagnosticsRow.modelData.tone === "bad" ? AppTheme.dark.error : Qt.rgba(1, 1, 1, 0.6)
                    }
                    Label {
                        Layout.preferredWidth: 150
                        Layout.alignment: Qt.AlignTop
                        text: diagnosticsRow.modelData.label
                        font.weight: Font.DemiBold
                        color: AppTheme.dark.textOnSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: diagnosticsRow.modelData.value
                        color: Qt.rgba(1, 1, 1, 0.78)
                        wrapMode: Text.Wrap
                    }
                }
            }
            SettingsInfoBox {
                objectName: "diagnosticsSummary"
                iconName: "monitorHeart"
                text: section.screen.diagnosticsSummary
            }
            Label {
                Layout.fillWidth: true
                text: "Resolver differences alone do not prove ISP blocking; CDNs can legitimately return different addresses."
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.55)
                wrapMode: Text.Wrap
            }
        }
    }
}
