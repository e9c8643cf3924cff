import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The category column: favourites, recent, all channels, then the playlist's live categories.
Rectangle {
    id: panel

    required property LiveTvScreenState screen

    objectName: "liveCategoryPanel"
    color: AppTheme.dark.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4

        Label {
            text: "LIVE TV"
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1.6
            color: Qt.rgba(1, 1, 1, 0.55)
            Layout.leftMargin: 8
            Layout.topMargin: 4
            Layout.bottomMargin: 6
        }
        LiveCategoryTile {
            objectName: "favouritesTile"
            label: "Favourites"
            iconName: "star"
            count: panel.screen.favouriteCount
            selected: panel.screen.viewKey === "__favourites__"
            onActivated: panel.screen.showView("__favourites__")
            Layout.fillWidth: true
        }
        LiveCategoryTile {
            objectName: "recentTile"
            label: "Recent"
            iconName: "history"
            count: panel.screen.recentCount
            selected: panel.screen.viewKey === "__recent__"
            onActivated: panel.screen.showView("__recent__")
            Layout.fillWidth: true
        }
        LiveCategoryTile {
            objectName: "allChannelsTile"
            label: "All channels"
            iconName: "grid"
            selected: panel.screen.allChannelsView
            onActivated: panel.screen.showAllChannels()
            Layout.fillWidth: true
        }
        Rectangle { Layout.fillWidth: true; Layout.topMargin: 6; Layout.bottomMargin: 6; implicitHeight: 1; color: AppTheme.dark.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: panel.screen.loadingCategories
                visible: running
            }
            ListView {
                id: categoryList
                // One Tab stop for the whole list: the arrow keys move the current row, Enter or
                // Space opens it.
                activeFocusOnTab: true
                Keys.onReturnPressed: if (currentItem) currentItem.clicked()
                Keys.onEnterPressed: if (currentItem) currentItem.clicked()
                Keys.onSpacePressed: if (currentItem) currentItem.clicked()
                objectName: "liveCategoryList"
                anchors.fill: parent
                visible: !panel.screen.loadingCategories
                clip: true
                spacing: 4
                model: panel.screen.categories
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: LiveCategoryTile {
                    required property var modelData
                    focusPolicy: Qt.NoFocus
                    objectName: "category-" + modelData.id
                    width: categoryList.width
                    label: modelData.name
                    trailingIcon: "chevronRight"
                    selected: panel.screen.viewKey === modelData.id && !panel.screen.allChannelsView
                    onActivated: panel.screen.showView(modelData.id)
                }
            }
        }
    }
}
