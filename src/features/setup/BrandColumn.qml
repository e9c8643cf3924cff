import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ColumnLayout {
    spacing: 22

    RowLayout {
        spacing: 16
        VeloraMark { size: 56 }
        ColumnLayout {
            spacing: 2
            Label {
                textFormat: Text.RichText
                text: "<span style='color:#FFFFFF'>Velora</span> <span style='color:#72DEFF'>Player</span>"
                font.pixelSize: 34
                font.weight: Font.ExtraBold
            }
            Label {
                text: "P L A Y E R"
                color: Qt.rgba(1, 1, 1, 0.55)
                font.pixelSize: 12
                font.letterSpacing: 2
            }
        }
    }

    Label {
        text: "YOUR CONTENT. YOUR WAY."
        color: AppTheme.dark.secondary
        font.pixelSize: 15
        font.weight: Font.Bold
        font.letterSpacing: 1.5
    }

    Repeater {
        model: [
            { icon: "lock", title: "Secure remembered playlists", text: "Save multiple playlists securely or keep any provider session-only." },
            { icon: "bolt", title: "Flexible provider connection", text: "Use Direct, Enhanced Privacy or your own HTTP proxy from Connection options." },
            { icon: "play", title: "Flexible playback", text: "Use Velora’s built-in MPV player or hand a stream to VLC Desktop from Settings." },
            { icon: "info", title: "Velora provides no content", text: "Velora is a media player only. Channels, movies, series and streaming access are supplied by the end user or their chosen provider." }
        ]
        delegate: RowLayout {
            id: feature
            required property var modelData
            Layout.fillWidth: true
            spacing: 14
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 40; height: 40; radius: 12
                color: AppTheme.dark.primaryContainer
                Icon { anchors.centerIn: parent; name: feature.modelData.icon; color: AppTheme.dark.textOnPrimaryContainer; size: 20 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Label { text: feature.modelData.title; font.pixelSize: 16; font.weight: Font.Bold; color: AppTheme.dark.textOnSurface }
                Label {
                    text: feature.modelData.text
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.68)
                    font.pixelSize: 14
                    Layout.fillWidth: true
                }
            }
        }
    }
}
