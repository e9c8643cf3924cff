import QtQuick
import QtQuick.Controls

// A button that is only an icon; its tooltip is also its accessible name.
ToolButton {
    id: button

    property string iconName
    property string tip
    property real iconSize: 22
    property color iconColor: AppTheme.dark.textOnSurface

    implicitWidth: 44
    implicitHeight: 44
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.text: tip
    Accessible.name: tip
    Accessible.onPressAction: clicked()

    Icon {
        anchors.centerIn: parent
        name: button.iconName
        size: button.iconSize
        color: button.enabled ? button.iconColor : Qt.rgba(1, 1, 1, 0.3)
    }
}
