import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A centred message: icon, title, text and an optional button.
ColumnLayout {
    id: message

    property string iconName
    property string title
    property string text
    property string buttonLabel
    signal buttonClicked()

    spacing: 10
    // A narrow panel wraps the texts rather than cutting them at its edges.
    width: parent ? Math.min(implicitWidth, parent.width - 32) : implicitWidth
    Icon { name: message.iconName; size: 56; color: Qt.rgba(1, 1, 1, 0.35); Layout.alignment: Qt.AlignHCenter }
    Label {
        text: message.title
        font.pixelSize: 18
        font.weight: Font.Bold
        color: AppTheme.dark.textOnSurface
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 380
    }
    Label {
        text: message.text
        visible: text.length > 0
        color: Qt.rgba(1, 1, 1, 0.65)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 380
    }
    VeloraButton {
        objectName: "messageButton"
        visible: message.buttonLabel.length > 0
        text: message.buttonLabel
        onClicked: message.buttonClicked()
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 6
    }
}
