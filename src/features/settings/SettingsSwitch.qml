import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A switch with its title and a line of explanation.
RowLayout {
    id: row

    property string title
    property string subtitle
    property bool checked
    signal toggled(bool on)

    Layout.fillWidth: true
    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label { Layout.fillWidth: true; text: row.title; color: AppTheme.dark.textOnSurface; font.pixelSize: 15; wrapMode: Text.Wrap }
        Label { Layout.fillWidth: true; text: row.subtitle; color: Qt.rgba(1, 1, 1, 0.6); font.pixelSize: 13; wrapMode: Text.Wrap }
    }
    Switch {
        objectName: "switch"
        checked: row.checked
        onToggled: row.toggled(checked)
        Accessible.name: row.title
        Accessible.onPressAction: toggle()
    }
}
