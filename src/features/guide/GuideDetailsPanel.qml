import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The focused cell's programme: channel, title, day and times, how it stands
// now, its description, and what can be done with it.
Rectangle {
    id: panel

    required property GuideGridState guide
    readonly property var details: guide.details

    objectName: "guideDetailsPanel"
    radius: 14
    color: AppTheme.dark.cardFill
    border.color: AppTheme.dark.cardBorder

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 18
        spacing: 6

        Label {
            objectName: "guideDetailsChannel"
            text: panel.details.channel || ""
            font.pixelSize: 12
            font.weight: Font.Bold
            font.letterSpacing: 0.8
            color: AppTheme.dark.primary
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "guideDetailsTitle"
            text: panel.details.hasProgramme ? panel.details.title : (panel.details.status || "")
            font.pixelSize: 20
            font.weight: Font.Bold
            color: AppTheme.dark.textOnSurface
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
        }
        Label {
            objectName: "guideDetailsTime"
            visible: panel.details.hasProgramme === true
            text: (panel.details.day || "") + "  ·  " + (panel.details.timeRange || "") + "  ·  " + (panel.details.status || "")
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.7)
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        ProgressBar {
            visible: panel.details.canWatch === true
            from: 0
            to: 1
            value: panel.details.progress || 0
            Layout.preferredWidth: 220
        }
        Label {
            objectName: "guideDetailsDescription"
            visible: text.length > 0
            text: panel.details.description || ""
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.75)
            Layout.fillWidth: true
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            spacing: 8
            VeloraButton {
                objectName: "guideWatchButton"
                visible: panel.details.canWatch === true
                kind: "filled"
                iconName: "playArrow"
                text: "Watch live"
                onClicked: panel.guide.activateFocused()
            }
            VeloraButton {
                objectName: "guideFromStartButton"
                visible: panel.details.canPlayFromStart === true
                kind: "tonal"
                iconName: "history"
                text: "from start"
                font.capitalization: Font.AllUppercase
                onClicked: panel.guide.playFocusedFromStart()
            }
            VeloraButton {
                objectName: "guideArchiveButton"
                visible: panel.details.canPlayArchive === true
                kind: "filled"
                iconName: "history"
                text: "Play from archive"
                onClicked: panel.guide.activateFocused()
            }
        }
    }
}
