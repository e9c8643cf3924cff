import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Home & experience": where Velora starts, the hub's personal rows, density and motion.
SettingsSection {
    id: section

    objectName: "experienceSection"
    title: "Home & experience"
    description: "Tune the Velora home hub and choose where Velora starts."

    SettingsCard {
        title: "Startup section"
        description: "Home gives you the main Live TV / Movies / Series / Replay hub. You can jump straight to a content section instead if you prefer."
        SettingsSegments {
            objectName: "startupSelector"
            name: "Startup section"
            options: [{ label: "Home", value: "home" }, { label: "Live TV", value: "live" },
                      { label: "Movies", value: "movies" }, { label: "Series", value: "series" }]
            value: section.draft.startupSection
            onSelected: (value) => section.screen.change("startupSection", value)
        }
    }

    SettingsCard {
        title: "Home screen rows"
        description: "Choose which personal rows appear below the main Home tiles. Empty rows are always hidden automatically."
        SettingsSwitch {
            title: "Continue Watching"
            subtitle: "Movies and series with saved resume positions."
            checked: section.draft.homeShowContinueWatching
            onToggled: (on) => section.screen.change("homeShowContinueWatching", on)
        }
        SettingsSwitch {
            title: "Favourites"
            subtitle: "Favourite Live TV, movies and series."
            checked: section.draft.homeShowFavourites
            onToggled: (on) => section.screen.change("homeShowFavourites", on)
        }
        SettingsSwitch {
            title: "Recently watched"
            subtitle: "Recently opened movies and series."
            checked: section.draft.homeShowRecents
            onToggled: (on) => section.screen.change("homeShowRecents", on)
        }
    }

    SettingsCard {
        title: "Layout & motion"
        description: "Adjust content density and hover animation for desktop viewing."
        SettingsSwitch {
            title: "Compact Home rows"
            subtitle: "Fit more posters and channels on screen at once."
            checked: section.draft.compactHomeRows
            onToggled: (on) => section.screen.change("compactHomeRows", on)
        }
        SettingsSwitch {
            title: "Reduce motion"
            subtitle: "Disable Home card hover scaling."
            checked: section.draft.reduceMotion
            onToggled: (on) => section.screen.change("reduceMotion", on)
        }
    }
}
