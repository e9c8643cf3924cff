import QtQuick
import QtQuick.Controls
import QtTest
import Velora

Item {
    id: root
    width: 600
    height: 400

    Row {
        y: 80
        x: 40
        spacing: 12
        VeloraButton { id: filled; kind: "filled"; text: "Play" }
        VeloraButton { id: outlined; kind: "outlined"; text: "Settings" }
        VeloraButton { id: plain; kind: "text"; text: "Cancel" }
        IconButton { id: iconButton; iconName: "search"; tip: "Search" }
    }
    HubPosterRail {
        id: posters
        x: 320; y: 180; width: 560
        items: Array.from({ length: 10 }, (_, i) => ({ section: "movies", kind: "Movie", name: "Movie " + i, image: "" }))
    }
    HubTile { id: tile; x: 40; y: 180; width: 260; height: 180; label: "LIVE TV"; subtitle: "3 channels"; iconName: "liveTv"; accent: "#72DEFF" }

    TestCase {
        name: "Components"
        when: windowShown

        // The house buttons take their shape and outline from the theme.
        function test_buttonsFollowTheTheme_data() {
            return [
                { tag: "filled", button: filled, radius: AppTheme.dark.filledButtonRadius, border: 0 },
                { tag: "outlined", button: outlined, radius: AppTheme.dark.outlinedButtonRadius, border: 1 },
                { tag: "text", button: plain, radius: AppTheme.dark.outlinedButtonRadius, border: 0 },
            ]
        }
        function test_buttonsFollowTheTheme(data) {
            const background = data.button.background
            compare(background.radius, data.radius)
            compare(background.border.width, data.border)
            if (data.border > 0)
                verify(Qt.colorEqual(background.border.color, AppTheme.dark.outlinedButtonBorder),
                       "outline " + background.border.color)
        }

        // "Compact Home rows" fits more posters into the same width.
        function test_compactRailsFitMore() {
            // Cards laid out wholly inside the rail's width.
            const whole = function() {
                posters.forceLayout()
                let count = 0
                for (let i = 0; i < posters.count; ++i) {
                    const card = posters.itemAtIndex(i)
                    if (card && card.x + card.width <= posters.width)
                        ++count
                }
                return count
            }
            posters.compact = false
            const normal = whole()
            const normalHeight = posters.implicitHeight
            verify(normal > 0)
            posters.compact = true
            verify(whole() > normal, whole() + " compact cards against " + normal)
            verify(posters.implicitHeight < normalHeight, "height " + posters.implicitHeight + " against " + normalHeight)
            posters.compact = false
        }

        // A hub tile grows a little under the pointer, unless motion is reduced.
        function test_tileHoverScaling_data() {
            return [
                { tag: "motion", reduce: false, scale: 1.015 },
                { tag: "reduced motion", reduce: true, scale: 1.0 },
            ]
        }
        function test_tileHoverScaling(data) {
            VeloraRoute.reduceMotion = data.reduce
            mouseMove(tile, tile.width / 2, tile.height / 2)
            tryCompare(tile, "hovered", true)
            tryCompare(tile, "scale", data.scale)
            // With reduced motion the scale never moves, not even for a frame.
            if (data.reduce) {
                wait(200)
                compare(tile.scale, 1.0)
            }
            mouseMove(root, 5, 5)
            tryCompare(tile, "scale", 1.0)
            VeloraRoute.reduceMotion = false
        }

        function test_iconButtonTooltipFollowsTheTheme() {
            mouseMove(iconButton, iconButton.width / 2, iconButton.height / 2)
            const tip = findChild(iconButton, "iconButtonTip")
            verify(tip)
            tryCompare(tip, "visible", true)
            compare(tip.text, "Search")
            verify(Qt.colorEqual(tip.background.color, AppTheme.dark.tooltipFill), "fill " + tip.background.color)
            compare(tip.background.radius, AppTheme.dark.tooltipRadius)
            compare(iconButton.Accessible.name, "Search")
            mouseMove(root, 5, 5)
            tryCompare(tip, "visible", false)
        }
    }
}
