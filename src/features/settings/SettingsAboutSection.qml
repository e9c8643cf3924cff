import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "About & diagnostics": the build and session, never a credential, and the way to the stream test.
SettingsSection {
    id: section

    signal diagnosticsRequested()

    objectName: "aboutSection"
    title: "About & diagnostics"
    description: "Session and build information without exposing credentials."

    SettingsCard {
        title: "Velora Player"
        description: "Phase 5.10 - the provider list DNS updates for manual and managed playlists"
        Repeater {
            model: section.screen.aboutRows
            delegate: RowLayout {
                id: aboutRow
                required property var modelData
                objectName: "aboutRow"
                Layout.fillWidth: true
                spacing: 16
                Label {
                    Layout.preferredWidth: 170
                    Layout.alignment: Qt.AlignTop
                    text: aboutRow.modelData.label
                    font.pixelSize: 14
                    color: Qt.rgba(1, 1, 1, 0.62)
                }
                TextEdit {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredHeight: contentHeight
                    text: aboutRow.modelData.value
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: AppTheme.dark.textOnSurface
                    selectionColor: AppTheme.dark.primaryContainer
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    Accessible.name: aboutRow.modelData.label
                }
            }
        }
    }

    SettingsCard {
        title: "Diagnostics"
        description: "Open the original direct-stream diagnostic screen used during the Velora foundation tests."
        VeloraButton {
            objectName: "openDiagnosticsButton"
            kind: "tonal"
            iconName: "monitorHeart"
            text: "Open diagnostics"
            onClicked: section.diagnosticsRequested()
        }
    }

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 4
        text: "Velora does not include channels, movies, series or provider accounts. It plays content supplied by the playlist/provider you connect."
        font.pixelSize: 13
        color: Qt.rgba(1, 1, 1, 0.55)
        wrapMode: Text.Wrap
    }
}
