import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The results in sections "Movies", "Series" and "Live TV", each a heading and its
// cards flowing in rows. The list holds one entry per heading or row of cards, so
// only the rows in view are built.
ListView {
    id: list

    required property GlobalSearchState search

    readonly property int _gap: 12
    readonly property int _cardsPerRow: Math.max(1, Math.floor((width - 12 + _gap) / (150 + _gap)))
    readonly property int _tilesPerRow: Math.max(1, Math.floor((width - 12 + _gap) / (260 + _gap)))

    objectName: "searchResults"
    clip: true
    topMargin: 20
    bottomMargin: 28
    spacing: _gap
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    model: _rows(search.movieResults, search.seriesResults, search.channelResults, _cardsPerRow, _tilesPerRow)

    // Headings and rows of results, in the order of the sections.
    function _rows(movies, series, channels, cardsPerRow, tilesPerRow) {
        const rows = []
        const add = function(kind, title, icon, items, perRow) {
            if (items.length === 0)
                return
            rows.push({ kind: "heading", title: title, icon: icon, first: rows.length === 0 })
            for (let start = 0; start < items.length; start += perRow)
                rows.push({ kind: kind, items: items.slice(start, start + perRow), start: start })
        }
        add("movies", "Movies", "film", movies, cardsPerRow)
        add("series", "Series", "videoLibrary", series, cardsPerRow)
        add("live", "Live TV", "tv", channels, tilesPerRow)
        return rows
    }

    delegate: Loader {
        id: rowLoader
        required property var modelData
        width: ListView.view.width
        sourceComponent: modelData.kind === "heading" ? heading : modelData.kind === "live" ? channelRow : cardRow

        Component {
            id: heading
            Item {
                objectName: "resultHeading"
                // Sections after the first stand a little apart from the cards above.
                implicitHeight: rowLoader.modelData.first ? 40 : 58
                RowLayout {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    spacing: 10
                    Icon { name: rowLoader.modelData.icon; size: 28; color: AppTheme.dark.primary }
                    Label {
                        objectName: "resultHeadingTitle"
                        text: rowLoader.modelData.title
                        font.pixelSize: 24
                        font.weight: Font.Black
                        color: AppTheme.dark.textOnSurface
                    }
                }
            }
        }

        Component {
            id: cardRow
            Row {
                spacing: list._gap
                Repeater {
                    model: rowLoader.modelData.items
                    AbstractButton {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "resultCard"
                        width: 150
                        height: 225
                        hoverEnabled: true
                        Accessible.name: modelData.name
                        Accessible.onPressAction: clicked()
                        onClicked: rowLoader.modelData.kind === "movies" ? list.search.openMovie(rowLoader.modelData.start + index)
                                                         : list.search.openSeries(rowLoader.modelData.start + index)
                        contentItem: ColumnLayout {
                            spacing: 6
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                radius: 12
                                color: AppTheme.dark.cardFill
                                border.color: card.hovered || card.visualFocus ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
                                HubArtwork {
                                    anchors.fill: parent
                                    anchors.margins: 1
                                    address: card.modelData.image
                                    decodeSize: Qt.size(640, 960)
                                    placeholderIcon: rowLoader.modelData.kind === "movies" ? "film" : "videoLibrary"
                                    failedIcon: placeholderIcon
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 36
                                text: card.modelData.name
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                verticalAlignment: Text.AlignTop
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                color: AppTheme.dark.textOnSurface
                            }
                        }
                    }
                }
            }
        }

        Component {
            id: channelRow
            Row {
                spacing: list._gap
                Repeater {
                    model: rowLoader.modelData.items
                    AbstractButton {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "channelResult"
                        width: 260
                        height: 66
                        hoverEnabled: true
                        Accessible.name: modelData.name
                        Accessible.onPressAction: clicked()
                        onClicked: list.search.openChannel(rowLoader.modelData.start + index)
                        background: Rectangle {
                            radius: 12
                            color: tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : AppTheme.dark.cardFill
                            border.color: tile.hovered || tile.visualFocus ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                Layout.leftMargin: 10
                                Layout.preferredWidth: 42
                                Layout.preferredHeight: 42
                                radius: 8
                                color: "#0B0E14"
                                HubArtwork {
                                    anchors.fill: parent
                                    address: tile.modelData.image
                                    // The channel tiles' logo size, so both share the decoded picture.
                                    decodeSize: Qt.size(128, 112)
                                    placeholderIcon: "tv"
                                    failedIcon: "tv"
                                    iconSize: 22
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                Layout.rightMargin: 10
                                text: tile.modelData.name
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: AppTheme.dark.textOnSurface
                            }
                        }
                    }
                }
            }
        }
    }
}
