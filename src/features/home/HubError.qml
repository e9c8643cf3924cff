import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Why the library did not load, and a way to try again.
Item {
    id: view

    property string message
    signal retry()

    objectName: "hubError"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(560, view.width - 48)
        spacing: 16
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "cloudOff"
            size: 56
            color: Qt.rgba(1, 1, 1, 0.45)
        }
        Label {
            objectName: "hubErrorMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.message
            font.pixelSize: 16
            color: AppTheme.dark.textOnSurface
        }
        VeloraButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            kind: "filled"
            text: "Retry"
            iconName: "refresh"
            onClicked: view.retry()
        }
    }
}
