import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// "Choose provider server": one row per managed server, in the list's order.
// Choosing a row answers with it; "Cancel", Escape or a click outside answer none.
VeloraDialog {
    id: dialog

    required property ProviderDnsChooser chooser
    property bool answered: false

    objectName: "providerDnsDialog"
    title: "Choose provider server"
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 48 : 420)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function _answer(row) {
        if (answered)
            return
        answered = true
        dialog.chooser.answer(row)
    }

    Connections {
        target: dialog.chooser
        function onRequested() {
            dialog.answered = false
            rows.currentIndex = 0
            dialog.open()
        }
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            text: "Choose the provider list server tier for " + dialog.chooser.playlistName + "."
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, 0.8)
        }
        ListView {
            id: rows
            objectName: "providerDnsRows"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 320)
            clip: true
            focus: true
            keyNavigationEnabled: true
            boundsBehavior: Flickable.StopAtBounds
            model: dialog.chooser.labels
            function choose(row) {
                dialog._answer(row)
                dialog.close()
            }
            Keys.onReturnPressed: choose(currentIndex)
            Keys.onEnterPressed: choose(currentIndex)
            Keys.onSpacePressed: choose(currentIndex)
            delegate: ItemDelegate {
                required property int index
                required property string modelData
                width: rows.width
                text: modelData
                highlighted: ListView.isCurrentItem && rows.activeFocus
                focusPolicy: Qt.NoFocus
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "server"; color: AppTheme.dark.primary }
                    Label { text: modelData; color: AppTheme.dark.textOnSurface; elide: Text.ElideRight; Layout.fillWidth: true }
                }
                Accessible.name: modelData
                onClicked: rows.choose(index)
            }
        }
    }
    footer: DialogButtonBox {
        padding: 16
        background: null
        alignment: Qt.AlignRight
        VeloraButton { kind: "text"; text: "Cancel"; DialogButtonBox.buttonRole: Dialog.RejectRole }
    }
    onOpened: rows.forceActiveFocus()
    // Every other way of closing answers none; a row's answer came first.
    onClosed: Qt.callLater(() => dialog._answer(-1))
}
