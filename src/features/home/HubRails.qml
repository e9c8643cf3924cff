import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The hub's rails below the tiles, in their order: "Continue Watching",
// "Favourite Channels", "My Library" and "Recently Used". Choosing an item asks
// for its section with the item's name as search text.
ColumnLayout {
    id: rails

    required property HubScreenState hubState
    signal openItem(string section, string name)
    // "Compact Home rows": denser rails, closer together.
    readonly property bool compact: hubState.compactHomeRows

    spacing: compact ? 16 : 26

    component RailTitle: Label {
        font.pixelSize: 20
        font.weight: Font.ExtraBold
        color: AppTheme.dark.textOnSurface
        Layout.bottomMargin: 2
    }

    ColumnLayout {
        objectName: "continueSection"
        visible: rails.hubState.showContinue
        Layout.fillWidth: true
        spacing: rails.compact ? 8 : 12
        RailTitle { text: "Continue Watching" }
        HubContinueRail {
            compact: rails.compact
            Layout.fillWidth: true
            items: rails.hubState.continueItems
            onOpenItem: (section, name) => rails.openItem(section, name)
        }
    }
    ColumnLayout {
        objectName: "favouriteChannelsSection"
        visible: rails.hubState.showFavouriteChannels
        Layout.fillWidth: true
        spacing: rails.compact ? 8 : 12
        RailTitle { text: "Favourite Channels" }
        HubChannelRail {
            compact: rails.compact
            Layout.fillWidth: true
            items: rails.hubState.favouriteChannels
            onOpenItem: (section, name) => rails.openItem(section, name)
        }
    }
    ColumnLayout {
        objectName: "librarySection"
        visible: rails.hubState.showLibrary
        Layout.fillWidth: true
        spacing: rails.compact ? 8 : 12
        RailTitle { text: "My Library" }
        HubPosterRail {
            compact: rails.compact
            Layout.fillWidth: true
            items: rails.hubState.libraryItems
            onOpenItem: (section, name) => rails.openItem(section, name)
        }
    }
    ColumnLayout {
        objectName: "recentsSection"
        visible: rails.hubState.showRecents
        Layout.fillWidth: true
        spacing: rails.compact ? 8 : 12
        RailTitle { text: "Recently Used" }
        HubChannelRail {
            compact: rails.compact
            objectName: "recentChannelRail"
            Layout.fillWidth: true
            visible: rails.hubState.recentChannels.length > 0
            items: rails.hubState.recentChannels
            onOpenItem: (section, name) => rails.openItem(section, name)
        }
        HubPosterRail {
            compact: rails.compact
            objectName: "recentPosterRail"
            Layout.fillWidth: true
            // A small gap between the two rails, only when both show.
            Layout.topMargin: rails.hubState.recentChannels.length > 0 ? 4 : 0
            visible: rails.hubState.recentPosters.length > 0
            items: rails.hubState.recentPosters
            onOpenItem: (section, name) => rails.openItem(section, name)
        }
    }
}
