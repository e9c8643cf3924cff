import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The results in sections "Movies", "Series" and "Live TV", each a heading and its
// cards flowing in rows. The list holds one entry per heading or row of cards, so
// only the rows in view are built.
//
// From the keyboard the results are one Tab stop: the list keeps the focus and a
// current result (row of the list, card in it) that the arrow keys move, Home and End
// jump, and Enter or Space open. The focus ring marks the current card (`focusTarget`).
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

    activeFocusOnTab: true
    keyNavigationEnabled: false
    Accessible.role: Accessible.List
    Accessible.name: "Search results"

    // The current result as a row of the list and a place in that row.
    property int currentRow: -1
    property int currentColumn: 0
    // The current card while the list has the keyboard; rows are built and dropped as
    // the list scrolls, so it is looked up again whenever that may have changed it.
    property Item focusTarget: null

    function _updateTarget() {
        const row = activeFocus && currentRow >= 0 ? itemAtIndex(currentRow) : null
        focusTarget = row && row.item && row.item.card ? row.item.card(currentColumn) : null
        // The card itself takes the focus, so a screen reader names the result (the
        // list keeps it within, and its keys reach the list).
        if (focusTarget && !focusTarget.activeFocus)
            focusTarget.forceActiveFocus(Qt.OtherFocusReason)
    }

    onModelChanged: {
        currentRow = -1
        currentColumn = 0
        _updateTarget()
        // New results (or a new width) while the keyboard is here: the first result
        // is current, once the rows are built.
        if (activeFocus)
            Qt.callLater(() => {
                if (activeFocus && currentRow < 0)
                    _moveTo(_nextResultRow(-1, 1), 0)
            })
    }
    onActiveFocusChanged: {
        if (activeFocus && currentRow < 0)
            _moveTo(_nextResultRow(-1, 1), 0)
        _updateTarget()
    }
    onContentYChanged: _updateTarget()

    function _rowHeight(row) {
        const kind = model[row].kind
        return kind === "heading" ? 58 : kind === "live" ? 66 : 225
    }
    function _isResultRow(row) {
        return row >= 0 && row < model.length && model[row].kind !== "heading"
    }
    function _nextResultRow(from, step) {
        for (let row = from + step; row >= 0 && row < model.length; row += step) {
            if (_isResultRow(row))
                return row
        }
        return -1
    }
    function _moveTo(row, column) {
        if (!_isResultRow(row))
            return false
        // A heading right above the first row of a section comes into sight with it.
        if (row > 0 && model[row - 1].kind === "heading" && model[row].start === 0)
            positionViewAtIndex(row - 1, ListView.Contain)
        positionViewAtIndex(row, ListView.Contain)
        // The row holding the current result is the view's current row too, so the
        // focus sits on it (the view hands the focus to its current row).
        currentIndex = row
        currentRow = row
        currentColumn = Math.max(0, Math.min(column, model[row].items.length - 1))
        _updateTarget()
        return true
    }
    // Left and Right walk the results in reading order, over row and section ends.
    function _step(step) {
        if (!_isResultRow(currentRow))
            return false
        const column = currentColumn + step
        if (column >= 0 && column < model[currentRow].items.length)
            return _moveTo(currentRow, column)
        const row = _nextResultRow(currentRow, step)
        return row >= 0 && _moveTo(row, step > 0 ? 0 : model[row].items.length - 1)
    }
    function _open() {
        if (!_isResultRow(currentRow))
            return
        const entry = model[currentRow]
        const index = entry.start + currentColumn
        if (entry.kind === "movies")
            search.openMovie(index)
        else if (entry.kind === "series")
            search.openSeries(index)
        else
            search.openChannel(index)
    }

    Keys.onPressed: event => {
        switch (event.key) {
        case Qt.Key_Left: event.accepted = _step(-1); break
        case Qt.Key_Right: event.accepted = _step(1); break
        case Qt.Key_Up: event.accepted = _moveTo(_nextResultRow(currentRow, -1), currentColumn); break
        case Qt.Key_Down: event.accepted = _moveTo(_nextResultRow(currentRow, 1), currentColumn); break
        case Qt.Key_Home: event.accepted = _moveTo(_nextResultRow(-1, 1), 0); break
        case Qt.Key_End: {
            const last = _nextResultRow(model.length, -1)
            event.accepted = last >= 0 && _moveTo(last, model[last].items.length - 1)
            break
        }
        case Qt.Key_PageDown:
        case Qt.Key_PageUp: {
            // About a screen's height of rows, never less than one row.
            const step = event.key === Qt.Key_PageDown ? 1 : -1
            let row = currentRow
            let travelled = 0
            for (let next = _nextResultRow(row, step); next >= 0; next = _nextResultRow(row, step)) {
                travelled += _rowHeight(next) + spacing
                if (row !== currentRow && travelled > height - topMargin - bottomMargin)
                    break
                row = next
            }
            event.accepted = _moveTo(row, currentColumn)
            break
        }
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            _open()
            event.accepted = true
            break
        }
    }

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
                function card(i) { return cards.itemAt(i) }
                spacing: list._gap
                Repeater {
                    id: cards
                    model: rowLoader.modelData.items
                    AbstractButton {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "resultCard"
                        width: 150
                        height: 225
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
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
                                border.color: card.hovered || list.focusTarget === card ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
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
                function card(i) { return tiles.itemAt(i) }
                spacing: list._gap
                Repeater {
                    id: tiles
                    model: rowLoader.modelData.items
                    AbstractButton {
                        id: tile
                        required property var modelData
                        required property int index
                        objectName: "channelResult"
                        width: 260
                        height: 66
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        Accessible.name: modelData.name
                        Accessible.onPressAction: clicked()
                        onClicked: list.search.openChannel(rowLoader.modelData.start + index)
                        background: Rectangle {
                            radius: 12
                            color: tile.hovered ? Qt.rgba(1, 1, 1, 0.05) : AppTheme.dark.cardFill
                            border.color: tile.hovered || list.focusTarget === tile ? Qt.rgba(0.447, 0.871, 1, 0.6) : AppTheme.dark.cardBorder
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
