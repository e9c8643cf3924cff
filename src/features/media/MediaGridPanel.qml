import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The grid column: the search field with the title count, then the poster grid of the view.
Rectangle {
    id: panel

    required property MediaScreenState screen
    required property string searchHint      // "Search movies" / "Search series"
    required property string countSuffix     // " titles" / " shows"
    required property string errorTitle      // "Movies could not be loaded" / "Series could not be loaded"
    required property string emptyTitle      // "No movies here" / "No series here"
    required property string resumePrefix
    required property string kindLabel
    // The column rule: a cell per this many pixels of width, at most maxColumns; width = ratio × height.
    required property real columnWidth
    required property int maxColumns
    required property real cellRatio
    required property real rowGap
    required property real columnGap

    objectName: "mediaGridPanel"
    color: AppTheme.dark.background

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            TextField {
                id: searchField
                objectName: "mediaSearchField"
                Layout.fillWidth: true
                implicitHeight: 46
                text: panel.screen.query
                placeholderText: panel.searchHint
                Accessible.name: placeholderText
                leftPadding: 40
                rightPadding: clearButton.visible ? 44 : 12
                // Every change reaches the state, also text set without typing.
                onTextChanged: if (text !== panel.screen.query) panel.screen.setQuery(text)
                background: Rectangle {
                    radius: AppTheme.dark.fieldRadius
                    color: AppTheme.dark.fieldFill
                    border.width: searchField.activeFocus ? AppTheme.dark.fieldFocusBorderWidth : 1
                    border.color: searchField.activeFocus ? AppTheme.dark.fieldFocusBorder : AppTheme.dark.fieldBorder
                }
                Icon {
                    name: "search"
                    size: 20
                    color: Qt.rgba(1, 1, 1, 0.6)
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                IconButton {
                    id: clearButton
                    objectName: "clearSearchButton"
                    visible: panel.screen.query.length > 0
                    iconName: "close"
                    iconSize: 18
                    tip: "Clear search"
                    implicitWidth: 36
                    implicitHeight: 36
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: panel.screen.setQuery("")
                }
            }
            Label {
                objectName: "titleCount"
                text: panel.screen.viewCount + panel.countSuffix
                color: Qt.rgba(1, 1, 1, 0.65)
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                anchors.centerIn: parent
                running: panel.screen.loadingItems
                visible: running
            }
            MediaMessage {
                objectName: "gridError"
                anchors.centerIn: parent
                visible: !panel.screen.loadingItems && panel.screen.loadError.length > 0
                iconName: "cloudOff"
                title: panel.errorTitle
                text: panel.screen.loadError
                buttonLabel: "Retry"
                onButtonClicked: panel.screen.retry()
            }
            MediaMessage {
                objectName: "gridEmpty"
                anchors.centerIn: parent
                visible: !panel.screen.loadingItems && panel.screen.loadError.length === 0 && grid.count === 0
                iconName: "movie"
                title: panel.emptyTitle
                text: panel.screen.sectionNote.length > 0 ? panel.screen.sectionNote : "Try another category or clear the search."
            }
            GridView {
                id: grid
                objectName: "mediaGrid"
                // One Tab stop for the whole grid: the arrow keys move the current card, Enter or
                // Space opens it, F stars or unstars it.
                activeFocusOnTab: true
                Keys.onReturnPressed: if (currentItem) currentItem.card.clicked()
                Keys.onEnterPressed: if (currentItem) currentItem.card.clicked()
                Keys.onSpacePressed: if (currentItem) currentItem.card.clicked()
                Keys.onPressed: function(event) {
                    if (event.key === Qt.Key_F && currentItem) {
                        currentItem.card.favouriteToggled()
                        event.accepted = true
                    }
                }
                anchors.fill: parent
                visible: !panel.screen.loadingItems && panel.screen.loadError.length === 0 && count > 0
                clip: true
                model: panel.screen.grid
                readonly property int columns: Math.max(2, Math.min(panel.maxColumns, Math.floor(width / panel.columnWidth)))
                cellWidth: Math.floor(width / columns)
                // A cell's poster area is ratio × height wide; the gaps come on top.
                cellHeight: Math.floor((cellWidth - panel.columnGap) / panel.cellRatio + panel.rowGap)
                cacheBuffer: cellHeight
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    id: cell
                    required property int index
                    required property string itemId
                    required property string name
                    required property string poster
                    required property string rating
                    required property bool favourite
                    required property bool selected
                    required property int resumeSeconds
                    readonly property alias card: card
                    width: grid.cellWidth
                    height: grid.cellHeight
                    MediaCard {
                        id: card
                        anchors.fill: parent
                        anchors.rightMargin: panel.columnGap
                        anchors.bottomMargin: panel.rowGap
                        index: cell.index
                        itemId: cell.itemId
                        name: cell.name
                        poster: cell.poster
                        rating: cell.rating
                        favourite: cell.favourite
                        selected: cell.selected
                        resumeSeconds: cell.resumeSeconds
                        resumePrefix: panel.resumePrefix
                        kindLabel: panel.kindLabel
                        formatDuration: seconds => panel.screen.formatDuration(seconds)
                        onClicked: panel.screen.selectAt(cell.index)
                        onFavouriteToggled: panel.screen.toggleFavouriteAt(cell.index)
                    }
                }
            }
        }
    }
}
