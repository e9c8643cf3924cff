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
    Accessible.name: tip
    Accessible.onPressAction: clicked()

    // Its own tooltip rather than the shared one, which only has the style's look.
    ToolTip {
        id: tooltip
        objectName: "iconButtonTip"
        visible: button.hovered && button.tip.length > 0
        text: button.tip
        background: Rectangle {
            color: AppTheme.dark.tooltipFill
            radius: AppTheme.dark.tooltipRadius
        }
        contentItem: Label {
            text: tooltip.text
            font: tooltip.font
            color: AppTheme.dark.textOnSurface
        }
    }

    Icon {
        anchors.centerIn: parent
        name: button.iconName
        size: button.iconSize
        color: button.enabled ? button.iconColor : Qt.rgba(1, 1, 1, 0.3)
    }
}
