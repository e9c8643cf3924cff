import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The house dialog: modal, centred over a dark veil (Material's dark dim colour
// is a light grey), rounded panel, the title as a heading.
Dialog {
    id: dialog

    modal: true
    // The keyboard moves into the dialog when it opens: a modal dialog fences Tab in,
    // so without the focus Tab and Enter would act on the page under the veil.
    focus: true
    anchors.centerIn: Overlay.overlay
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
}
