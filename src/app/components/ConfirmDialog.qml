import QtQuick
import QtQuick.Controls

// A yes/no question: "Cancel" (no) and a filled confirm button (yes). Closing it
// any other way (Escape, a click outside) counts as no.
VeloraDialog {
    id: dialog

    property string text
    property string confirmLabel: "OK"
    signal confirmed()

    width: Math.min(460, Overlay.overlay ? Overlay.overlay.width - 48 : 460)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    contentItem: Label { text: dialog.text; wrapMode: Text.Wrap; color: Qt.rgba(1, 1, 1, 0.8); lineHeight: 1.15 }
    footer: DialogButtonBox {
        padding: 16
        spacing: 8
        background: null
        alignment: Qt.AlignRight
        VeloraButton { kind: "text"; text: "Cancel"; DialogButtonBox.buttonRole: Dialog.RejectRole }
        VeloraButton {
            objectName: "confirmButton"
            kind: "filled"
            text: dialog.confirmLabel
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }
    onAccepted: confirmed()
}
