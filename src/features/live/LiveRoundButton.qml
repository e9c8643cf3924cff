import QtQuick
import QtQuick.Controls

// A round icon button, filled with the primary colour or tonal.
RoundButton {
    id: button

    property string iconName
    property string tip
    property bool tonal: false

    implicitWidth: 44
    implicitHeight: 44
    hoverEnabled: true
    Accessible.name: tip
    Accessible.onPressAction: clicked()
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    background: Rectangle {
        radius: width / 2
        color: !button.enabled ? Qt.rgba(1, 1, 1, 0.06)
             : button.tonal ? (button.hovered ? Qt.lighter(AppTheme.dark.primaryContainer, 1.3) : AppTheme.dark.primaryContainer)
             : (button.hovered ? Qt.lighter(AppTheme.dark.primary, 1.1) : AppTheme.dark.primary)
        border.color: button.visualFocus ? AppTheme.dark.textOnSurface : "transparent"
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: button.iconName
            size: 22
            color: !button.enabled ? Qt.rgba(1, 1, 1, 0.3)
                 : button.tonal ? AppTheme.dark.textOnPrimaryContainer : AppTheme.dark.textOnPrimary
        }
    }
}
