import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// An error box with its text; hidden while there is no text.
Rectangle {
    id: box

    property string text

    visible: text.length > 0
    radius: 10
    color: Qt.rgba(0.81, 0.4, 0.47, 0.14)
    border.color: Qt.rgba(0.81, 0.4, 0.47, 0.5)
    implicitHeight: label.implicitHeight + 20
    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 8
        Icon { name: "error"; size: 18; color: AppTheme.dark.error; Layout.alignment: Qt.AlignTop }
        Label {
            id: label
            text: box.text
            wrapMode: Text.Wrap
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
    }
}
