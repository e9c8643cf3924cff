import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One channel: logo, name on up to two lines, favourite star, and the mark of the one playing.
AbstractButton {
    id: tile
    // A row of a list or grid: the view is the Tab stop and moves between rows.
    focusPolicy: Qt.NoFocus

    required property int index
    required property string channelId
    required property string name
    required property string logo
    required property bool favourite
    required property bool selected
    signal openRequested()
    signal favouriteRequested()

    objectName: "channel-" + channelId
    implicitHeight: 64
    hoverEnabled: true
    Accessible.name: name
    Accessible.onPressAction: clicked()
    onClicked: openRequested()

    background: Rectangle {
        radius: 12
        color: tile.selected ? AppTheme.dark.primaryContainer
             : tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
        border.color: tile.visualFocus ? AppTheme.dark.primary : "transparent"
    }
    contentItem: RowLayout {
        spacing: 10
        Rectangle {
            implicitWidth: 64
            implicitHeight: 48
            radius: 8
            color: Qt.rgba(1, 1, 1, 0.06)
            Layout.leftMargin: 6
            RetainedImage {
                id: logoImage
                objectName: "channelLogo"
                anchors.fill: parent
                anchors.margins: 4
                source: tile.logo
                sourceSize: Qt.size(128, 112)
            }
            Icon {
                anchors.centerIn: parent
                visible: !logoImage.showing
                name: "tv"
                size: 24
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
        Label {
            text: tile.name
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.weight: tile.selected ? Font.Bold : Font.Normal
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
        IconButton {
            objectName: "channelFavouriteButton"
            focusPolicy: Qt.NoFocus
            implicitWidth: 36
            implicitHeight: 36
            iconSize: 20
            iconName: tile.favourite ? "star" : "starOutline"
            iconColor: tile.favourite ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.6)
            tip: tile.favourite ? "Remove favourite" : "Add favourite"
            onClicked: tile.favouriteRequested()
        }
        Icon {
            objectName: "playingMark"
            visible: tile.selected
            name: "equalizer"
            size: 20
            color: AppTheme.dark.primary
            Layout.rightMargin: 8
        }
    }
}
