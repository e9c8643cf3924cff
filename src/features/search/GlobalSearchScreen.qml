import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// Search over the library the hub has loaded: movies, series and live channels
// by name. Choosing a result closes the page; the hub opens the section.
Page {
    id: page

    required property GlobalSearchState search
    property StackView navigation

    objectName: "globalSearchScreen"
    background: Rectangle { color: "#040507" }

    function close() {
        // Also while it is still being pushed: a result chosen during the transition
        // must not leave the search page under the section it opens.
        if (page.navigation && (page.StackView.status === StackView.Active
                                || page.StackView.status === StackView.Activating))
            VeloraRoute.pop(page.navigation, false)
    }

    Connections {
        target: page.search
        function onCloseRequested() { page.close() }
    }
    StackView.onRemoved: page.search.pageClosed()
    Component.onCompleted: Qt.callLater(() => field.forceActiveFocus())

    header: Item {
        implicitHeight: 84
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 24
            spacing: 12
            IconButton {
                objectName: "searchBackButton"
                tip: "Back"
                iconName: "arrowBack"
                onClicked: page.close()
            }
            TextField {
                id: field
                objectName: "globalSearchField"
                Layout.fillWidth: true
                implicitHeight: 56
                leftPadding: 52
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                rightPadding: clearButton.visible ? 52 : 18
                placeholderText: "Search channels, movies and series…"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 20
                color: AppTheme.dark.textOnSurface
                selectByMouse: true
                text: page.search.query
                onTextEdited: page.search.query = text
                Keys.onEscapePressed: page.close()
                Keys.onDownPressed: event => {
                    event.accepted = results.visible
                    if (results.visible)
                        results.forceActiveFocus(Qt.TabFocusReason)
                }
                Accessible.name: placeholderText
                background: Rectangle {
                    radius: 16
                    color: "#151922"
                }
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 24
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
                IconButton {
                    id: clearButton
                    objectName: "searchClearButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.search.query.length > 0
                    tip: "Clear"
                    iconName: "close"
                    onClicked: {
                        page.search.query = ""
                        field.forceActiveFocus()
                    }
                }
            }
            Label {
                objectName: "resultCount"
                visible: page.search.hasSearchText
                text: page.search.resultCountText
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: AppTheme.dark.divider }
    }

    // The prompt before anything is typed.
    ColumnLayout {
        objectName: "searchPrompt"
        anchors.centerIn: parent
        visible: !page.search.hasSearchText
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "search"
            size: 72
            color: Qt.rgba(1, 1, 1, 0.3)
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Search your entire provider library"
            font.pixelSize: 24
            font.weight: Font.ExtraBold
            color: AppTheme.dark.textOnSurface
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Find Live TV channels, movies and series from one place."
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.65)
        }
    }
    Label {
        objectName: "noMatches"
        anchors.centerIn: parent
        visible: page.search.hasSearchText && page.search.resultCount === 0
        text: "No matches found."
        font.pixelSize: 17
        color: Qt.rgba(1, 1, 1, 0.7)
    }

    GlobalSearchResults {
        id: results
        anchors.fill: parent
        anchors.leftMargin: 28
        anchors.rightMargin: 16
        visible: page.search.resultCount > 0
        search: page.search
    }
}
