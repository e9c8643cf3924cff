import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A failed load in place of its content: what went wrong and "Retry".
Item {
    id: panel

    property string message
    signal retry()

    objectName: "liveErrorPanel"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 320)
        spacing: 12
        Icon { name: "cloudOff"; size: 40; color: Qt.rgba(1, 1, 1, 0.55); Layout.alignment: Qt.AlignHCenter }
        Label {
            text: panel.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
        VeloraButton {
            objectName: "retryButton"
            text: "Retry"
            iconName: "refresh"
            kind: "outlined"
            onClicked: panel.retry()
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
