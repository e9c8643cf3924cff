import QtQuick
import QtQuick.Controls
import Velora.Features

// The channels of one live category in the user's order. Every change is
// saved at once; "Done" only closes.
VeloraDialog {
    id: dialog

    property ChannelOrderDialogState dialogState

    objectName: "channelOrderDialog"
    title: dialogState ? dialogState.title : ""
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: if (dialogState) dialogState.close()

    Item {
        // 720 × 620, smaller only when the window is.
        implicitWidth: Overlay.overlay ? Math.min(720, Overlay.overlay.width - 96) : 720
        implicitHeight: Overlay.overlay ? Math.min(620, Overlay.overlay.height - 200) : 620

        BusyIndicator {
            anchors.centerIn: parent
            running: dialog.dialogState !== null && dialog.dialogState.loading
            visible: running
        }
        Label {
            objectName: "channelDialogError"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: dialog.dialogState !== null && !dialog.dialogState.loading && dialog.dialogState.error.length > 0
            text: dialog.dialogState ? dialog.dialogState.error : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: AppTheme.dark.error
        }
        OrderList {
            id: channelList
            objectName: "channelList"
            anchors.fill: parent
            visible: dialog.dialogState !== null && !dialog.dialogState.loading && dialog.dialogState.error.length === 0
            model: dialog.dialogState ? dialog.dialogState.channels : null
            cards: false
            hideTip: "Hide channel"
            showTip: "Show channel"
            hiddenText: "Hidden"
            onMoveRequested: (from, to) => dialog.dialogState.moveChannel(from, to)
            onToggleRequested: (itemId) => dialog.dialogState.toggleChannel(itemId)
        }
    }

    footer: Item {
        implicitHeight: 64
        VeloraButton {
            objectName: "doneButton"
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            kind: "text"
            text: "Done"
            onClicked: dialog.close()
        }
    }
}
