import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One card of a settings section: a title, a line of description, its controls.
Rectangle {
    id: card

    property string title
    property string description
    default property alias content: body.data

    Layout.fillWidth: true
    implicitHeight: column.implicitHeight + 40
    radius: AppTheme.dark.cardRadius
    color: AppTheme.dark.cardFill
    border.color: AppTheme.dark.cardBorder
    border.width: AppTheme.dark.cardBorderWidth

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 14
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: card.title
                font.pixelSize: 17
                font.weight: Font.Bold
                color: AppTheme.dark.textOnSurface
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.description
                font.pixelSize: 13
                color: Qt.rgba(1, 1, 1, 0.62)
                wrapMode: Text.Wrap
                lineHeight: 1.1
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 12
        }
    }
}
