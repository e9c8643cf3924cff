import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Poster cards of movies and series: the artwork, the name and the kind.
ListView {
    id: rail

    property var items: []
    // "Compact Home rows": smaller cards closer together, so more fit at once.
    property bool compact: false
    readonly property int cardWidth: compact ? 110 : 138
    readonly property int cardHeight: compact ? 182 : 226
    signal openItem(string section, string name)

    objectName: "posterRail"
    // One Tab stop for the whole list: the arrow keys move the current row, Enter or
    // Space opens it.
    activeFocusOnTab: true
    Keys.onReturnPressed: if (currentItem) currentItem.clicked()
    Keys.onEnterPressed: if (currentItem) currentItem.clicked()
    Keys.onSpacePressed: if (currentItem) currentItem.clicked()
    implicitHeight: cardHeight
    orientation: ListView.Horizontal
    spacing: compact ? 8 : 12
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: items

    delegate: AbstractButton {
        id: card
        required property var modelData
        focusPolicy: Qt.NoFocus
        width: rail.cardWidth
        height: rail.cardHeight
        hoverEnabled: true
        Accessible.name: modelData.name
        Accessible.onPressAction: clicked()
        onClicked: rail.openItem(modelData.section, modelData.name)

        contentItem: ColumnLayout {
            spacing: 4
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: 12
                color: AppTheme.dark.cardFill
                border.color: card.hovered || card.visualFocus ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
                HubArtwork {
                    anchors.fill: parent
                    anchors.margins: 1
                    address: card.modelData.image
                    decodeSize: Qt.size(640, 960)
                }
            }
            Label {
                Layout.fillWidth: true
                text: card.modelData.name
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                font.weight: Font.Bold
                color: AppTheme.dark.textOnSurface
            }
            Label {
                text: card.modelData.kind
                font.pixelSize: 11
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }
    }
}
