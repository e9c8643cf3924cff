import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Playback": the engine, the live stream format, the start-up volume and the buffering warning.
SettingsSection {
    id: section

    objectName: "playbackSection"
    title: "Playback"
    description: "Use the Playback options button in the player overlay for subtitles, audio tracks, speed and video fit. These preferences save automatically. VLC uses its own controls."

    SettingsCard {
        title: "Playback engine"
        description: "Use the built-in MPV player for the full Velora experience, or hand streams to VLC Desktop."
        SettingsSegments {
            objectName: "engineSelector"
            name: "Playback engine"
            options: [{ label: "Velora / MPV", value: "mpv" }, { label: "VLC Desktop", value: "vlc" }]
            value: section.draft.playbackEngine
            onSelected: (value) => section.screen.change("playbackEngine", value)
        }
    }

    SettingsCard {
        title: "Live TV stream format"
        description: "Automatic chooses a format advertised by the provider. Force TS or HLS only if your provider works better with one format."
        SettingsSegments {
            objectName: "formatSelector"
            name: "Live TV stream format"
            options: [{ label: "Automatic", value: "auto" }, { label: "MPEG-TS", value: "ts" }, { label: "HLS / M3U8", value: "m3u8" }]
            value: section.draft.liveStreamFormat
            onSelected: (value) => section.screen.change("liveStreamFormat", value)
        }
    }

    SettingsCard {
        title: "Startup volume"
        description: "Applied when a new Velora playback session starts. You can still change volume from the player controls."
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Icon { name: "volumeUp"; size: 22; color: AppTheme.dark.primary }
            Slider {
                id: volumeSlider
                objectName: "volumeSlider"
                Layout.fillWidth: true
                from: 0
                to: 100
                stepSize: 5
                snapMode: Slider.SnapAlways
                value: section.draft.startupVolume
                onMoved: section.screen.change("startupVolume", value)
                Accessible.name: "Startup volume"
                ToolTip {
                    parent: volumeSlider.handle
                    visible: volumeSlider.pressed
                    text: Math.round(volumeSlider.value) + "%"
                }
            }
            Label {
                objectName: "volumeLabel"
                Layout.preferredWidth: 48
                horizontalAlignment: Text.AlignRight
                text: Math.round(section.draft.startupVolume) + "%"
                font.weight: Font.Bold
                color: AppTheme.dark.textOnSurface
            }
        }
    }

    SettingsCard {
        title: "Buffering warning"
        description: "Choose how long Live TV may buffer before Velora offers a reconnect warning."
        SettingsDropdown {
            objectName: "warningDropdown"
            label: "Show warning after"
            options: [{ text: "10 seconds", value: 10 }, { text: "15 seconds", value: 15 },
                      { text: "20 seconds", value: 20 }, { text: "30 seconds", value: 30 }]
            value: section.draft.bufferingWarningSeconds
            onChosen: (value) => section.screen.change("bufferingWarningSeconds", value)
        }
    }
}
