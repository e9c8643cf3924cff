import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// Connecting a playlist: brand column beside (or above) the form panel.
Page {
    id: page

    required property AddXtreamState screen
    property StackView navigation

    objectName: "addXtreamScreen"
    background: SetupBackground {}

    Connections {
        target: page.screen
        function onCloseRequested() { if (page.navigation) VeloraRoute.pop(page.navigation, false) }
    }

    ConnectionOptionsDialog {
        id: connectionOptions
        storage: page.screen ? page.screen.storage : null
        playlists: page.screen ? page.screen.playlists : null
        // The label follows the stored mode, whatever the dialog's result.
        onClosed: page.screen.refreshConnectionMode()
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 96
        clip: true
        ScrollBar.vertical: ScrollBar {}

        GridLayout {
            id: content
            readonly property bool wide: scroller.width >= 980
            width: Math.min(scroller.width - 64, 1320)
            x: (scroller.width - width) / 2
            y: 48
            columns: wide ? 2 : 1
            columnSpacing: 64
            rowSpacing: 40

            BrandColumn {
                Layout.fillWidth: true
                Layout.alignment: content.wide ? Qt.AlignVCenter : Qt.AlignTop
            }

            AddXtreamForm {
                screen: page.screen
                Layout.preferredWidth: content.wide ? 500 : content.width
                Layout.maximumWidth: content.wide ? 500 : content.width
                Layout.alignment: Qt.AlignTop | Qt.AlignHCenter
                onCancelRequested: if (page.navigation) VeloraRoute.pop(page.navigation, false)
                onConnectionOptionsRequested: connectionOptions.open()
            }
        }
    }
}
