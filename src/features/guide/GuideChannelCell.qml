import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A row's channel: logo, name, and the mark of the one playing. Choosing it plays the channel.
AbstractButton {
    id: tile

    required property int index
    required property string channelId
    required property string name
    required property string logo
    required property bool selected

    objectName: "guideChannel-" + channelId
    hoverEnabled: true
    Accessible.name: name
    Accessible.onPressAction: clicked()

    background: Rectangle {
        color: tile.selected ? AppTheme.dark.primaryContainer
             : tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppTheme.dark.divider
        }
    }
    contentItem: RowLayout {
        spacing: 8
        Rectangle {
            implicitWidth: 52
            implicitHeight: 40
            radius: 6
            color: Qt.rgba(1, 1, 1, 0.06)
            Layout.leftMargin: 8
            RetainedImage {
                id: logoImage
                anchors.fill: parent
                anchors.margins: 3
                source: tile.logo
                sourceSize: Qt.size(104, 80)
            }
            Icon {
                anchors.centerIn: parent
                visible: !logoImage.showing
                name: "tv"
                size: 20
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
        Label {
            text: tile.name
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: tile.selected ? Font.Bold : Font.Normal
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
        Icon {
            objectName: "guidePlayingMark"
            visible: tile.selected
            name: "equalizer"
            size: 18
            color: AppTheme.dark.primary
            Layout.rightMargin: 6
        }
    }
}
