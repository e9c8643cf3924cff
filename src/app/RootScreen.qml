import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The first page of the navigation stack. It will restore saved playlists and
// show the hub or the add-playlist form; for now it greets the user.
Page {
    id: root

    required property var storage
    required property StackView navigation

    objectName: "rootScreen"
    background: Rectangle { color: AppTheme.dark.background }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Velora Player"
            font.pixelSize: 40
            font.weight: Font.ExtraBold
            color: AppTheme.dark.textOnSurface
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Connect an Xtream playlist to start watching."
            font.pixelSize: 16
            color: AppTheme.dark.textOnPrimaryContainer
        }
    }
}
