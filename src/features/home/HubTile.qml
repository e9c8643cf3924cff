import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A section tile of the hub: the section's icon large and faint in a corner, and
// centred its icon, label and subtitle. Hovering grows it a little and brightens
// its accent border and glow; with reduced motion it only brightens, at once.
AbstractButton {
    id: tile

    property string label
    property string subtitle
    property string iconName
    property color accent

    implicitHeight: 200
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: label + ", " + subtitle
    Accessible.onPressAction: clicked()

    readonly property bool _lit: hovered || visualFocus
    scale: _lit && !VeloraRoute.reduceMotion ? 1.015 : 1.0
    Behavior on scale { enabled: !VeloraRoute.reduceMotion; NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }

    background: Item {
        // The glow: rings of the accent fading outwards, stronger while lit.
        Repeater {
            model: 3
            Rectangle {
                required property int index
                anchors.fill: parent
                anchors.margins: -(index + 1) * 3
                radius: 20 + (index + 1) * 3
                color: "transparent"
                border.width: 3
                border.color: tile.accent
                opacity: (tile._lit ? 0.16 : 0.05) / (index + 1)
                Behavior on opacity { enabled: !VeloraRoute.reduceMotion; NumberAnimation { duration: 150 } }
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            clip: true
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.tint("#10141C", Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.16)) }
                GradientStop { position: 1; color: "#0C0F15" }
            }
            border.width: tile._lit ? 1.6 : 1
            border.color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, tile._lit ? 0.85 : 0.32)
            Behavior on border.color { enabled: !VeloraRoute.reduceMotion; ColorAnimation { duration: 150 } }

            Icon {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: -18
                anchors.bottomMargin: -22
                name: tile.iconName
                size: 150
                color: Qt.rgba(tile.accent.r, tile.accent.g, tile.accent.b, 0.08)
            }
        }
    }

    contentItem: Item {
        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 8
            Icon {
                Layout.alignment: Qt.AlignHCenter
                name: tile.iconName
                size: 46
                color: tile.accent
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: tile.label
                elide: Text.ElideRight
                font.pixelSize: 24
                font.weight: Font.Black
                font.letterSpacing: 1.6
                color: AppTheme.dark.textOnSurface
            }
            Label {
                objectName: "tileSubtitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: tile.subtitle
                elide: Text.ElideRight
                font.pixelSize: 14
                color: Qt.rgba(1, 1, 1, 0.68)
            }
        }
    }
}
