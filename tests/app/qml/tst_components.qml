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
