import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velora.Core

ApplicationWindow {
    id: window

    required property AppStorage storage

    title: "Velora Player"
    width: 1440
    height: 900
    minimumWidth: 720
    minimumHeight: 480
    visible: true
    color: AppTheme.dark.background

    Material.theme: Material.Dark
    Material.accent: AppTheme.dark.primary
    Material.primary: AppTheme.dark.primary
    Material.background: AppTheme.dark.background
    Material.foreground: AppTheme.dark.textOnSurface

    VeloraStackView {
        id: navigation
        objectName: "navigation"
        anchors.fill: parent
        initialItem: RootScreen {
            storage: window.storage
            navigation: navigation
        }
    }

    FocusRing {
        objectName: "focusRing"
        window: window
    }
}
