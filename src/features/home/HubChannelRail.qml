import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Channel cards: the logo in a rounded box and the name on up to two lines.
ListView {
    id: rail

    property var items: []
    // "Compact Home rows": smaller cards closer together, so more fit at once.
    property bool compact: false
    readonly property int cardWidth: compact ? 176 : 220
    readonly property int cardHeight: compact ? 84 : 104
    signal openItem(string section, string name)

    objectName: "channelRail"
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

        background: Rectangle {
            radius: 14
            color: card.hovered ? Qt.rgba(1, 1, 1, 0.05) : AppTheme.dark.cardFill
            border.color: card.hovered || card.visualFocus ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
        }
        contentItem: RowLayout {
            spacing: rail.compact ? 8 : 12
            Rectangle {
                Layout.leftMargin: 8
                Layout.preferredWidth: rail.compact ? 50 : 62
                Layout.preferredHeight: rail.compact ? 50 : 62
                radius: 12
                color: "#0B0E14"
                border.color: AppTheme.dark.cardBorder
                HubArtwork {
                    anchors.fill: parent
                    anchors.margins: 4
                    address: card.modelData.image
                    decodeSize: Qt.size(640, 960)
                    iconSize: 26
                }
            }
            Label {
                Layout.fillWidth: true
                Layout.rightMargin: 10
                text: card.modelData.name
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: rail.compact ? 13 : 14
                font.weight: Font.DemiBold
                color: AppTheme.dark.textOnSurface
            }
        }
    }
}
