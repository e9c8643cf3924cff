import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Privacy & data": where the playlist's login lives, and clearing this playlist's viewing data.
SettingsSection {
    id: section

    readonly property string platform: section.screen.platformName

    objectName: "privacySection"
    title: "Privacy & local data"
    description: "Control what Velora stores on this " + section.platform + " PC."

    SettingsCard {
        title: "Provider credentials"
        description: section.screen.rememberedLogin
            ? "This playlist is remembered on this " + section.platform + " account. Its username and password are held in " + section.platform + " secure storage, not in the local store."
            : "This playlist is session-only. Closing Velora will require the provider login again."
        SettingsInfoBox {
            objectName: "loginBox"
            iconName: "lock"
            text: section.screen.loginNote
        }
    }

    SettingsCard {
        title: "Viewing data"
        description: "Favourites, recents and resume positions are local Velora data and never contain your provider password."
        Flow {
            Layout.fillWidth: true
            spacing: 12
            VeloraButton {
                objectName: "clearHistoryButton"
                kind: "outlined"
                iconName: "history"
                text: "Clear history & resume"
                onClicked: section.screen.clearHistory()
            }
            VeloraButton {
                objectName: "clearFavouritesButton"
                kind: "outlined"
                iconName: "starOutline"
                text: "Clear favourites"
                onClicked: section.screen.clearFavourites()
            }
            VeloraButton {
                objectName: "resetSettingsButton"
                kind: "outlined"
                iconName: "refresh"
                text: "Reset settings"
                onClicked: section.screen.resetSettings()
            }
        }
    }
}
