import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A yes/no question: "Cancel" (no) and a filled confirm button (yes). Closing it
// any other way (Escape, a click outside) counts as no.
Dialog {
    id: dialog

    property string text
    property string confirmLabel: "OK"
    signal confirmed()

    anchors.centerIn: Overlay.overlay
    width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 48 : 460)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 8
    Material.theme: Material.Dark
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
    background: Rectangle {
        radius: 18
        color: AppTheme.dark.tooltipFill
        border.color: AppTheme.dark.outline
    }
    header: Label {
        text: dialog.title
        visible: text.length > 0
        padding: 24
        bottomPadding: 8
        font.pixelSize: 20
        font.weight: Font.Bold
        color: AppTheme.dark.textOnSurface
        wrapMode: Text.Wrap
    }
    contentItem: Label { text: dialog.text; wrapMode: Text.Wrap; color: Qt.rgba(1, 1, 1, 0.8); lineHeight: 1.15 }
    footer: DialogButtonBox {
        padding: 16
        spacing: 8
        background: null
        alignment: Qt.AlignRight
        VeloraButton { kind: "text"; text: "Cancel"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
        VeloraButton {
            objectName: "confirmButton"
            kind: "filled"
            text: dialog.confirmLabel
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: confirmed()
}
