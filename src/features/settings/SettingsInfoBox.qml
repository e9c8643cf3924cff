import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A highlighted box of text with an icon: information, not a control.
Rectangle {
    id: box

    property string iconName: "info"
    property string title
    property string text

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 28
    radius: 12
    color: Qt.rgba(0.45, 0.87, 1, 0.07)
    border.color: Qt.rgba(0.45, 0.87, 1, 0.18)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        Icon { Layout.alignment: Qt.AlignTop; name: box.iconName; size: 20; color: AppTheme.dark.primary }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            Label {
                Layout.fillWidth: true
                visible: box.title.length > 0
                text: box.title
                font.weight: Font.DemiBold
                color: AppTheme.dark.textOnSurface
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: box.text
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.72)
                wrapMode: Text.Wrap
                lineHeight: 1.1
            }
        }
    }
}
