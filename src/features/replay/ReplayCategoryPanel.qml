import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The replay screen's category column: every organised live category.
Rectangle {
    id: panel

    required property ReplayScreenState screen

    objectName: "replayCategoryPanel"
    color: AppTheme.dark.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 4

        Label {
            text: "ARCHIVE CATEGORIES"
            font.pixelSize: 11
            font.weight: Font.Bold
            font.letterSpacing: 1.6
            color: Qt.rgba(1, 1, 1, 0.55)
            Layout.leftMargin: 8
            Layout.topMargin: 4
            Layout.bottomMargin: 6
        }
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
                objectName: "replayCategoryList"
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
                    objectName: "replayCategory-" + modelData.id
                    width: categoryList.width
                    label: modelData.name
                    selected: panel.screen.categoryId === modelData.id
                    onActivated: panel.screen.showCategory(modelData.id)
                }
            }
        }
    }
}
