pragma Singleton
import QtQuick

// The one theme of the program: dark, cyan accent. Every view takes its
// colours, radii and weights from here.
QtObject {
    readonly property ThemePalette dark: ThemePalette {}

    // Shorthand for views: the current theme is always the dark one.
    readonly property ThemePalette current: dark
}
