import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The house button: "filled", "tonal", "outlined" or "text", with an optional leading icon.
Button {
    id: button

    property string kind: "outlined"
    property string iconName
    property real iconSize: 18
    // A small spinner stands in for the icon while the button's work runs.
    property bool busy: false

    readonly property color _foreground: !enabled ? Qt.rgba(1, 1, 1, 0.38)
        : kind === "filled" ? AppTheme.dark.textOnPrimary
        : kind === "tonal" ? AppTheme.dark.textOnPrimaryContainer
        : kind === "outlined" ? AppTheme.dark.textOnSurface
        : AppTheme.dark.primary

    implicitHeight: 40
    leftPadding: iconName.length > 0 || busy ? 14 : 18
    rightPadding: 18
    font.capitalization: Font.MixedCase
    font.weight: kind === "filled" ? AppTheme.dark.filledButtonWeight : Font.DemiBold
    hoverEnabled: true
    Accessible.name: text
    Accessible.onPressAction: clicked()

    contentItem: RowLayout {
        spacing: 8
        BusyIndicator {
            visible: button.busy
            running: visible
            implicitWidth: button.iconSize + 4
            implicitHeight: button.iconSize + 4
            padding: 0
        }
        Icon {
            visible: button.iconName.length > 0 && !button.busy
            name: button.iconName
            size: button.iconSize
            color: button._foreground
        }
        Label {
            text: button.text
            font: button.font
            color: button._foreground
            elide: Text.ElideRight
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
        }
    }
    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: button.kind === "filled" || button.kind === "tonal" ? AppTheme.dark.filledButtonRadius : AppTheme.dark.outlinedButtonRadius
        color: button.kind === "filled"
               ? (button.enabled ? (button.down ? Qt.darker(AppTheme.dark.primary, 1.15) : button.hovered ? Qt.lighter(AppTheme.dark.primary, 1.08) : AppTheme.dark.primary) : Qt.rgba(1, 1, 1, 0.12))
               : button.kind === "tonal"
               ? (button.enabled ? (button.down ? Qt.darker(AppTheme.dark.primaryContainer, 1.15) : button.hovered ? Qt.lighter(AppTheme.dark.primaryContainer, 1.2) : AppTheme.dark.primaryContainer) : Qt.rgba(1, 1, 1, 0.12))
               : (button.down ? Qt.rgba(1, 1, 1, 0.12) : button.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent")
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: button.visualFocus ? AppTheme.dark.primary : AppTheme.dark.outlinedButtonBorder
    }
}
