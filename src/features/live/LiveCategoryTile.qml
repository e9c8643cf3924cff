import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A row of the category column: icon, label and, when above zero, a count.
AbstractButton {
    id: tile

    property string label
    property string iconName
    property string trailingIcon
    property bool selected: false
    property int count: 0
    signal activated()

    implicitHeight: 42
    hoverEnabled: true
    Accessible.name: label
    Accessible.onPressAction: clicked()
    onClicked: activated()

    background: Rectangle {
        radius: 10
        color: tile.selected ? AppTheme.dark.primaryContainer
             : tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
        border.color: tile.visualFocus ? AppTheme.dark.primary : "transparent"
    }
    contentItem: RowLayout {
        spacing: 10
        Item { implicitWidth: 2 }
        Icon {
            visible: tile.iconName.length > 0
            name: tile.iconName
            size: 20
            color: tile.selected ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.7)
        }
        Label {
            text: tile.label
            elide: Text.ElideRight
            maximumLineCount: 1
            font.weight: tile.selected ? Font.Bold : Font.Normal
            color: tile.selected ? AppTheme.dark.textOnPrimaryContainer : AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
        Label {
            objectName: "tileCount"
            visible: tile.count > 0
            text: tile.count
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        Icon {
            visible: tile.trailingIcon.length > 0
            name: tile.trailingIcon
            size: 18
            color: Qt.rgba(1, 1, 1, 0.45)
        }
        Item { implicitWidth: 2 }
    }
}
