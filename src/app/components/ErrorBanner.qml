import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: banner
    property string text
    radius: 12
    color: Qt.rgba(0.81, 0.4, 0.47, 0.12)
    border.color: Qt.rgba(0.81, 0.4, 0.47, 0.45)
    implicitHeight: row.implicitHeight + 24
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        Icon { name: "error"; color: AppTheme.dark.error; size: 20; Layout.alignment: Qt.AlignTop }
        Label {
            text: banner.text
            wrapMode: Text.Wrap
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
    }
}
