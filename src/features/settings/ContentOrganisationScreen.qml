import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Core
import Velora.Providers
import Velora.Features

// Hide provider categories and put them in an order of one's own, per
// section; live categories also open their channel order.
Page {
    id: page

    required property AppStorage storage
    required property PlaylistProvider provider
    required property string playlistName
    property StackView navigation

    objectName: "contentOrganisationScreen"
    background: Rectangle { color: AppTheme.dark.background }

    ContentOrganisationScreenState {
        id: organisation
        storage: page.storage
        provider: page.provider
        playlistName: page.playlistName
        onChannelDialogRequested: (dialogState) => {
            channelDialog.dialogState = dialogState
            channelDialog.open()
        }
    }
    Component.onCompleted: organisation.start()

    header: ToolBar {
        height: 64
        background: Rectangle { color: AppTheme.dark.surface }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            IconButton {
                objectName: "backButton"
                tip: "Back"
                iconName: "arrowBack"
                onClicked: if (page.navigation) VeloraRoute.pop(page.navigation, false)
            }
            Label {
                text: "Content & ordering"
                font.pixelSize: 22
                font.weight: Font.ExtraBold
                color: AppTheme.dark.textOnSurface
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "reloadButton"
                tip: "Reload provider categories"
                iconName: "refresh"
                enabled: !organisation.loading
                onClicked: organisation.reload()
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 28
        anchors.bottomMargin: 28
        anchors.leftMargin: Math.max(32, (parent.width - 1000) / 2)
        anchors.rightMargin: Math.max(32, (parent.width - 1000) / 2)
        spacing: 20

        Label {
            Layout.fillWidth: true
            text: "Choose what appears in Velora and drag categories into your preferred order."
            wrapMode: Text.Wrap
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.75)
        }
        SectionSelector {
            objectName: "sectionSelector"
            value: organisation.section
            onSelected: (section) => organisation.selectSection(section)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: organisation.loading
                visible: running
            }
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width, 560)
                spacing: 16
                visible: !organisation.loading && organisation.error.length > 0
                Label {
                    objectName: "organisationError"
                    Layout.fillWidth: true
                    text: organisation.error
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: AppTheme.dark.textOnSurface
                }
                VeloraButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    kind: "filled"
                    iconName: "refresh"
                    text: "Retry"
                    onClicked: organisation.reload()
                }
            }
            OrderList {
                objectName: "categoryList"
                anchors.fill: parent
                visible: !organisation.loading && organisation.error.length === 0
                model: organisation.categories
                hideTip: "Hide category"
                showTip: "Show category"
                hiddenText: "Hidden from browsing"
                showsChannels: organisation.section === "live"
                onMoveRequested: (from, to) => organisation.moveCategory(from, to)
                onToggleRequested: (itemId) => organisation.toggleCategory(itemId)
                onChannelsRequested: (row) => organisation.manageChannels(row)
            }
        }
    }

    ChannelOrderDialog {
        id: channelDialog
    }
}
