import QtQuick
import QtQuick.Controls

// A notice floating at the bottom of the window for four seconds. It lives in
// the window's overlay layer, so it shows above every page and above a picture
// taken full screen by the player view.
Rectangle {
    id: notice
    parent: Overlay.overlay
    function show(message) {
        label.text = message
        visible = true
        timer.restart()
    }
    visible: false
    z: 100
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: label.implicitWidth + 40
    height: 44
    radius: 10
    color: AppTheme.dark.tooltipFill
    border.color: AppTheme.dark.outline
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text
    Label { id: label; anchors.centerIn: parent; color: AppTheme.dark.textOnSurface }
    Timer { id: timer; interval: 4000; onTriggered: notice.visible = false }
}
