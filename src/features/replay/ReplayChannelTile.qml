import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One catch-up channel: its logo, name and archive line.
AbstractButton {
    id: tile
    // A row of a list or grid: the view is the Tab stop and moves between rows.
    focusPolicy: Qt.NoFocus

    required property int index
    required property string channelId
    required property string name
    required property string logo
    required property string archive
    required property bool selected
    signal chosen()

    objectName: "replayChannel-" + channelId
    implicitHeight: 58
    hoverEnabled: true
    Accessible.name: name
    Accessible.onPressAction: clicked()
    onClicked: chosen()

    background: Rectangle {
        radius: 12
        color: tile.selected ? AppTheme.dark.primaryContainer
             : tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
        border.color: tile.visualFocus ? AppTheme.dark.primary : "transparent"
    }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            objectName: "replayChannelLogo"
            implicitWidth: 42
            implicitHeight: 42
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.06)
            Layout.leftMargin: 6
            Image {
                id: logoImage
                anchors.fill: parent
                anchors.margins: 3
                source: tile.logo
                sourceSize.width: 84
                sourceSize.height: 84
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: true
                visible: status === Image.Ready
            }
            Icon {
                anchors.centerIn: parent
                visible: logoImage.status !== Image.Ready
                name: "tv"
                size: 22
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: tile.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.weight: tile.selected ? Font.Bold : Font.Normal
                color: AppTheme.dark.textOnSurface
                Layout.fillWidth: true
            }
            Label {
                objectName: "archiveLine"
                text: tile.archive
                font.pixelSize: 12
                color: tile.selected ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.55)
                Layout.fillWidth: true
            }
        }
    }
}
