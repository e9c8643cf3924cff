import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One programme of the guide panel: label, title and times, progress for what is on, description.
RowLayout {
    id: row

    property string label
    // The programme as the screen gives it: title, timeRange, description, progress.
    property var programme: ({})
    property bool showProgress: false

    spacing: 10

    Label {
        text: row.label
        font.weight: Font.Black
        font.pixelSize: 12
        color: AppTheme.dark.primary
        Layout.preferredWidth: Math.max(46, implicitWidth)
        Layout.alignment: Qt.AlignTop
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                objectName: "programmeTitle"
                text: row.programme.title || ""
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppTheme.dark.textOnSurface
                Layout.fillWidth: true
            }
            Label {
                objectName: "programmeTimes"
                visible: (row.programme.timeRange || "").length > 0
                text: row.programme.timeRange || ""
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.65)
            }
        }
        ProgressBar {
            objectName: "programmeProgress"
            visible: row.showProgress
            from: 0
            to: 1
            value: row.programme.progress || 0
            Layout.fillWidth: true
            implicitHeight: 4
            background: Rectangle { implicitHeight: 4; radius: 2; color: Qt.rgba(1, 1, 1, 0.1) }
            contentItem: Item {
                implicitHeight: 4
                Rectangle {
                    width: parent.width * (row.programme.progress || 0)
                    height: parent.height
                    radius: 2
                    color: AppTheme.dark.primary
                }
            }
        }
        Label {
            objectName: "programmeDescription"
            visible: (row.programme.description || "").length > 0
            text: row.programme.description || ""
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Qt.rgba(1, 1, 1, 0.6)
            Layout.fillWidth: true
        }
    }
}
