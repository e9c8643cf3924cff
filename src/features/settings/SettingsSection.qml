import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A settings section: its heading, a line of description, then its cards.
ColumnLayout {
    id: section

    property string title
    property string description
    required property SettingsScreenState screen
    // The draft as a plain map of the settings' fields, read once per change.
    readonly property var draft: screen.draft

    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        spacing: 6
        Label {
            text: section.title
            font.pixelSize: 26
            font.weight: Font.ExtraBold
            color: AppTheme.dark.textOnSurface
        }
        Label {
            Layout.fillWidth: true
            text: section.description
            font.pixelSize: 14
            color: Qt.rgba(1, 1, 1, 0.7)
            wrapMode: Text.Wrap
        }
    }
}
