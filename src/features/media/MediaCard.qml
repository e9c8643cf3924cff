import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A poster card of the grid: poster with favourite star and resume badge, name and rating.
AbstractButton {
    id: card
    // A row of a list or grid: the view is the Tab stop and moves between rows.
    focusPolicy: Qt.NoFocus

    required property int index
    required property string itemId
    required property string name
    required property string poster
    required property string rating
    required property bool favourite
    required property bool selected
    required property real resumeSeconds
    // "Resume " on movies, "Continue " on series; "Movie" or "Series" without a rating.
    property string resumePrefix: "Resume "
    property string kindLabel: "Movie"
    property var formatDuration
    signal favouriteToggled()

    hoverEnabled: true
    Accessible.name: name
    Accessible.onPressAction: clicked()

    background: Rectangle {
        radius: 12
        color: card.selected ? AppTheme.dark.primaryContainer : card.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }
    contentItem: ColumnLayout {
        spacing: 6
        MediaImage {
            objectName: "cardPoster"
            source: card.poster
            radius: 10
            Layout.fillWidth: true
            Layout.fillHeight: true

            AbstractButton {
                objectName: "cardFavourite"
                focusPolicy: Qt.NoFocus
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 6
                implicitWidth: 32
                implicitHeight: 32
                Accessible.name: card.favourite ? "Remove from favourites" : "Add to favourites"
                ToolTip.visible: hovered
                ToolTip.text: Accessible.name
                onClicked: card.favouriteToggled()
                background: Rectangle { radius: 16; color: Qt.rgba(0, 0, 0, 0.55) }
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: card.favourite ? "star" : "starOutline"
                        size: 20
                        color: card.favourite ? "#FFC107" : "white"
                    }
                }
            }
            Rectangle {
                objectName: "resumeBadge"
                visible: card.resumeSeconds > 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 26
                color: Qt.rgba(0, 0, 0, 0.72)
                Label {
                    anchors.centerIn: parent
                    text: card.resumePrefix + (card.formatDuration ? card.formatDuration(card.resumeSeconds) : card.resumeSeconds)
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
        }
        Label {
            text: card.name
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: card.selected ? Font.Bold : Font.Medium
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
            Layout.preferredHeight: 36
        }
        RowLayout {
            spacing: 4
            Icon { visible: card.rating.length > 0; name: "star"; size: 14; color: "#FFC107" }
            Label {
                text: card.rating.length > 0 ? card.rating : card.kindLabel
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.65)
            }
        }
    }
}
