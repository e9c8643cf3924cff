import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// A programme that cannot be played now, in full: title, day and times, description.
VeloraDialog {
    id: dialog

    required property GuideGridState guide
    readonly property var details: guide.details

    objectName: "guideDetailsDialog"
    title: details.title || ""
    width: 520

    ColumnLayout {
        width: parent.width
        spacing: 10
        Label {
            text: (dialog.details.channel || "") + "  ·  " + (dialog.details.day || "") + "  ·  " + (dialog.details.timeRange || "")
            wrapMode: Text.Wrap
            color: Qt.rgba(1, 1, 1, 0.75)
            Layout.fillWidth: true
        }
        Label {
            text: dialog.details.status || ""
            color: AppTheme.dark.primary
            Layout.fillWidth: true
        }
        Label {
            text: dialog.details.description || ""
            visible: text.length > 0
            wrapMode: Text.Wrap
            color: AppTheme.dark.textOnSurface
            Layout.fillWidth: true
        }
        VeloraButton {
            objectName: "guideDetailsClose"
            text: "Close"
            kind: "text"
            Layout.alignment: Qt.AlignRight
            onClicked: dialog.close()
        }
    }
}
