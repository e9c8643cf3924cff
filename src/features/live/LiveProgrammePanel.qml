import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The guide of the channel playing: now and next, or why there is none.
Rectangle {
    id: panel

    required property LiveTvScreenState screen
    readonly property var _guide: screen.nowAndNext
    readonly property bool _hasGuide: _guide.now !== undefined || _guide.next !== undefined
    // Which content shows, first match wins.
    // An archived programme shows itself, not the channel's NOW and NEXT.
    readonly property string _state: !screen.hasSelected ? "none"
        : screen.archivePlaying ? "archive"
        : screen.loadingEpg ? "loading"
        : screen.epgError.length > 0 ? "error"
        : !_hasGuide ? "empty" : "guide"

    objectName: "programmePanel"
    radius: 14
    color: AppTheme.dark.cardFill
    border.color: AppTheme.dark.cardBorder
    implicitHeight: Math.max(126, Math.min(176, content.implicitHeight + 28))

    // The progress of what is on moves with the clock.
    Timer { interval: 30000; repeat: true; running: panel._state === "guide"; onTriggered: panel.screen.refreshClock() }

    Label {
        anchors.centerIn: parent
        visible: panel._state === "none"
        text: "Programme information will appear here."
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    BusyIndicator { anchors.centerIn: parent; running: panel._state === "loading"; visible: running }
    RowLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, implicitWidth)
        visible: panel._state === "error" || panel._state === "empty"
        spacing: 10
        Icon { name: panel._state === "error" ? "eventBusy" : "event"; size: 24; color: Qt.rgba(1, 1, 1, 0.6) }
        Label {
            objectName: "guideMessage"
            text: panel._state === "error" ? panel.screen.epgError : "No EPG data supplied for this channel."
            wrapMode: Text.Wrap
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
        IconButton {
            objectName: panel._state === "error" ? "retryEpgButton" : "emptyRefreshEpgButton"
            iconName: "refresh"
            tip: panel._state === "error" ? "Retry EPG" : "Refresh EPG"
            onClicked: panel.screen.refreshGuide()
        }
    }
    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        visible: panel._state === "guide" || panel._state === "archive"
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                objectName: "guideHeading"
                text: panel._state === "archive" ? "CATCH-UP PROGRAMME" : "PROGRAMME GUIDE"
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 1.4
                color: Qt.rgba(1, 1, 1, 0.55)
            }
            Label {
                objectName: "timeZoneLabel"
                text: panel.screen.timeZoneLabel
                font.pixelSize: 11
                color: AppTheme.dark.primary
                elide: Text.ElideRight
                maximumLineCount: 1
                Layout.fillWidth: true
            }
            IconButton {
                objectName: "refreshEpgButton"
                visible: panel._state === "guide"
                implicitWidth: 32
                implicitHeight: 32
                iconSize: 18
                iconName: "refresh"
                tip: "Refresh EPG"
                onClicked: panel.screen.refreshGuide()
            }
        }
        LiveProgrammeRow {
            objectName: "archiveRow"
            visible: panel._state === "archive"
            label: "PLAYING"
            programme: panel.screen.archiveProgramme
            showProgress: true
            Layout.fillWidth: true
        }
        LiveProgrammeRow {
            objectName: "nowRow"
            visible: panel._state === "guide" && panel._guide.now !== undefined
            label: "NOW"
            programme: panel._guide.now || ({})
            showProgress: true
            Layout.fillWidth: true
        }
        LiveProgrammeRow {
            objectName: "nextRow"
            visible: panel._state === "guide" && panel._guide.next !== undefined
            label: "NEXT"
            programme: panel._guide.next || ({})
            Layout.fillWidth: true
            Layout.topMargin: 4
        }
    }
}
