import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Wide cards of started movies and series: artwork with a dark fade, the kind,
// the name and, once started, a thin bar.
ListView {
    id: rail

    property var items: []
    // "Compact Home rows": smaller cards closer together, so more fit at once.
    property bool compact: false
    readonly property int cardWidth: compact ? 208 : 260
    readonly property int cardHeight: compact ? 124 : 154
    signal openItem(string section, string name)

    objectName: "continueRail"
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
            color: AppTheme.dark.cardFill
            border.color: card.hovered || card.visualFocus ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
        }
        contentItem: Item {
            HubArtwork {
                anchors.fill: parent
                anchors.margins: 1
                address: card.modelData.image
                decodeSize: Qt.size(960, 540)
                placeholderIcon: "play"
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: 1
                gradient: Gradient {
                    GradientStop { position: 0.35; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.88) }
                }
            }
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 12
                spacing: 2
                Label {
                    text: card.modelData.kind.toUpperCase()
                    font.pixelSize: 10
                    font.weight: Font.Bold
                    font.letterSpacing: 1.4
                    color: AppTheme.dark.primary
                }
                Label {
                    Layout.fillWidth: true
                    text: card.modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: AppTheme.dark.textOnSurface
                }
                ProgressBar {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.preferredHeight: 3
                    visible: card.modelData.started
                    indeterminate: true
                }
            }
        }
    }
}
