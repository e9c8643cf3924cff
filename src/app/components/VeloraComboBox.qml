import QtQuick
import QtQuick.Controls

// A drop-down in the house field's look: filled dark, a rounded outline that turns
// light blue while it has the keyboard or its list is open, and an expand arrow that
// turns over while the list is open. The list itself is the style's own.
ComboBox {
    id: box

    readonly property bool _lit: visualFocus || popup.visible

    implicitHeight: 48
    leftPadding: 14
    rightPadding: 42
    font.pixelSize: 15

    contentItem: Text {
        text: box.displayText
        font: box.font
        color: box.enabled ? AppTheme.dark.textOnSurface : Qt.rgba(1, 1, 1, 0.4)
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    indicator: Icon {
        x: box.width - width - 12
        y: (box.height - height) / 2
        name: "expandMore"
        size: 22
        color: box._lit ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, box.enabled ? 0.7 : 0.35)
        rotation: box.popup.visible ? 180 : 0
        Behavior on rotation { enabled: !VeloraRoute.reduceMotion; NumberAnimation { duration: 120 } }
    }
    background: Rectangle {
        implicitWidth: 160
        radius: AppTheme.dark.fieldRadius
        color: AppTheme.dark.fieldFill
        opacity: box.enabled ? 1 : 0.6
        border.width: box._lit ? AppTheme.dark.fieldFocusBorderWidth : 1
        border.color: box._lit ? AppTheme.dark.fieldFocusBorder
                      : box.hovered ? Qt.rgba(1, 1, 1, 0.32) : AppTheme.dark.fieldBorder
    }
}
