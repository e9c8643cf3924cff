import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One section in the live TV top bar; the selected one is highlighted and bold.
AbstractButton {
    id: item

    property string iconName
    property string label
    property bool selected: false
    signal activated()

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 26
    hoverEnabled: true
    Accessible.name: label
    Accessible.onPressAction: clicked()
    onClicked: if (!selected) activated()

    background: Rectangle {
        radius: 20
        color: item.selected ? AppTheme.dark.primaryContainer
             : item.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
        border.color: item.visualFocus ? AppTheme.dark.primary : "transparent"
    }
    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Icon {
                name: item.iconName
                size: 18
                color: item.selected ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.75)
            }
            Label {
                text: item.label
                font.weight: item.selected ? Font.Bold : Font.Medium
                color: item.selected ? AppTheme.dark.textOnPrimaryContainer : Qt.rgba(1, 1, 1, 0.8)
            }
        }
    }
}
