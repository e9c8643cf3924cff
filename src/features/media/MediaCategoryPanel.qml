import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The category column: continue watching, favourites, recently watched, all, then the provider's categories.
Rectangle {
    id: panel

    required property MediaScreenState screen
    required property string heading      // "MOVIES" or "SERIES"
    required property string allLabel     // "All movies" or "All series"

    objectName: "mediaCategoryPanel"
    color: AppTheme.dark.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4

        Label {
            text: panel.heading
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1.6
            color: Qt.rgba(1, 1, 1, 0.55)
            Layout.leftMargin: 8
            Layout.topMargin: 4
            Layout.bottomMargin: 6
        }
        LiveCategoryTile {
            objectName: "continueTile"
            label: "Continue watching"
            iconName: "playCircle"
            count: panel.screen.continueCount
            selected: panel.screen.viewKey === panel.screen.continueKey
            onActivated: panel.screen.showView(panel.screen.continueKey)
            Layout.fillWidth: true
        }
        LiveCategoryTile {
            objectName: "favouritesTile"
            label: "Favourites"
            iconName: "star"
            count: panel.screen.favouriteCount
            selected: panel.screen.viewKey === panel.screen.favouritesKey
            onActivated: panel.screen.showView(panel.screen.favouritesKey)
            Layout.fillWidth: true
        }
        LiveCategoryTile {
            objectName: "recentTile"
            label: "Recently watched"
            iconName: "history"
            count: panel.screen.recentCount
            selected: panel.screen.viewKey === panel.screen.recentKey
            onActivated: panel.screen.showView(panel.screen.recentKey)
            Layout.fillWidth: true
        }
        LiveCategoryTile {
            objectName: "allTile"
            label: panel.allLabel
            iconName: "grid"
            selected: panel.screen.allView
            onActivated: panel.screen.showView("")
            Layout.fillWidth: true
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: AppTheme.dark.divider; Layout.topMargin: 6; Layout.bottomMargin: 6 }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                anchors.centerIn: parent
                running: panel.screen.loadingCategories
                visible: running
            }
            ListView {
                objectName: "categoryList"
                // One Tab stop for the whole list: the arrow keys move the current row, Enter or
                // Space opens it.
                activeFocusOnTab: true
                Keys.onReturnPressed: if (currentItem) currentItem.clicked()
                Keys.onEnterPressed: if (currentItem) currentItem.clicked()
                Keys.onSpacePressed: if (currentItem) currentItem.clicked()
                anchors.fill: parent
                clip: true
                visible: !panel.screen.loadingCategories
                model: panel.screen.categories
                spacing: 2
                delegate: LiveCategoryTile {
                    required property var modelData
                    focusPolicy: Qt.NoFocus
                    width: ListView.view.width
                    label: modelData.name
                    trailingIcon: "chevronRight"
                    selected: panel.screen.viewKey === modelData.id
                    onActivated: panel.screen.showView(modelData.id)
                }
                ScrollBar.vertical: ScrollBar {}
            }
        }
    }
}
