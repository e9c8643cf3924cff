import QtQuick
import QtQuick.Controls
import Velora.Features

// Turns the channel list and the player column into the programme guide grid, and back.
Switch {
    id: control

    required property GuideGridState guide

    objectName: "guideSwitch"
    text: "Guide"
    checked: guide.shown
    onToggled: guide.setShown(checked)
    Accessible.name: text
    Accessible.onPressAction: toggle()
}
