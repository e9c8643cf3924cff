import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Content & ordering": the way to the content organisation screen.
SettingsSection {
    id: section

    signal organiserRequested()

    objectName: "contentSection"
    title: "Content & ordering"
    description: "Hide categories you never use and put Live TV categories/channels into your preferred order."

    SettingsCard {
        title: "Customise this playlist"
        description: "Organisation is stored separately for each playlist. Hidden categories can always be restored from this screen."
        Label {
            Layout.fillWidth: true
            text: "Manage Live TV, Movies and Series categories. Live TV also supports custom channel order and hidden channels."
            color: Qt.rgba(1, 1, 1, 0.78)
            wrapMode: Text.Wrap
        }
        VeloraButton {
            objectName: "openOrganiserButton"
            kind: "filled"
            iconName: "category"
            text: "Open organiser"
            onClicked: section.organiserRequested()
        }
    }
}
