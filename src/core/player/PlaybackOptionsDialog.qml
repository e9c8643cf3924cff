import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Player

// Tracks, speed, video fit and remembered languages of the playing stream.
VeloraDialog {
    id: dialog

    required property PlayerService service

    objectName: "playbackOptionsDialog"
    title: "Playback options"
    width: 460 + leftPadding + rightPadding
    height: Math.min(implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 800) - 48)

    PlaybackOptionsDialogState {
        id: options
        player: dialog.service
    }

    contentItem: Flickable {
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: 460
            spacing: 12
            enabled: !options.busy

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label { text: "Subtitles"; font.weight: Font.DemiBold; color: AppTheme.dark.textOnSurface }
                    Label {
                        objectName: "subtitlesNote"
                        Layout.fillWidth: true
                        text: options.subtitlesNote
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Qt.rgba(1, 1, 1, 0.65)
                    }
                }
                Switch {
                    objectName: "subtitlesSwitch"
                    checked: options.subtitlesOn
                    onToggled: options.setSubtitlesOn(checked)
                    Accessible.name: "Subtitles"
                }
            }

            OptionChoice {
                objectName: "subtitleTrackChoice"
                label: "Subtitle track"
                choices: options.subtitleChoices
                value: options.subtitleValue
                onChosen: value => options.chooseSubtitle(value)
            }
            OptionChoice {
                objectName: "audioTrackChoice"
                label: "Audio track / language"
                choices: options.audioChoices
                value: options.audioValue
                onChosen: value => options.chooseAudio(value)
            }
            Label {
                visible: !options.hasAudioTracks
                text: "No audio tracks reported by this stream."
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            OptionChoice {
                objectName: "speedChoice"
                label: "Playback speed"
                choices: options.speedChoices
                value: options.speedValue
                interactive: !options.isLive
                onChosen: value => options.chooseSpeed(value)
            }
            Label {
                visible: options.isLive
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Live TV always uses normal speed. Your on-demand speed is remembered."
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            OptionChoice {
                objectName: "fitChoice"
                label: "Aspect ratio / video fit"
                choices: options.fitChoices
                value: options.fitValue
                onChosen: value => options.chooseFit(value)
            }

            Rectangle { Layout.fillWidth: true; Layout.topMargin: 4; height: 1; color: AppTheme.dark.outline }
            Label { text: "Remembered language preferences"; font.weight: Font.Bold; color: AppTheme.dark.textOnSurface }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: "Used on the next channel or title. If unavailable, the player uses its default selection. Track numbers are not saved."
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.65)
            }
            OptionChoice {
                objectName: "audioLanguageChoice"
                label: "Preferred audio language"
                choices: options.audioLanguageChoices
                value: options.audioLanguageValue
                onChosen: value => options.chooseAudioLanguage(value)
            }
            OptionChoice {
                objectName: "subtitleLanguageChoice"
                label: "Preferred subtitle language"
                choices: options.subtitleLanguageChoices
                value: options.subtitleLanguageValue
                onChosen: value => options.chooseSubtitleLanguage(value)
            }
            Label {
                objectName: "optionsError"
                visible: options.error.length > 0
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: options.error
                color: AppTheme.dark.error
            }
        }
    }

    footer: DialogButtonBox {
        padding: 16
        spacing: 8
        background: null
        VeloraButton {
            objectName: "resetPlaybackOptions"
            kind: "text"
            text: "Reset playback options"
            enabled: !options.busy
            onClicked: options.reset()
            DialogButtonBox.buttonRole: Dialog.ResetRole
        }
        VeloraButton {
            objectName: "playbackOptionsDone"
            kind: "filled"
            text: "Done"
            onClicked: dialog.close()
            DialogButtonBox.buttonRole: Dialog.AcceptRole
        }
    }

    // A labelled drop-down of {value, label} choices.
    component OptionChoice: ColumnLayout {
        id: choice
        property string label
        property var choices: []
        property string value
        property bool interactive: true
        signal chosen(string value)
        Layout.fillWidth: true
        spacing: 4
        Label { text: choice.label; font.pixelSize: 12; color: Qt.rgba(1, 1, 1, 0.7) }
        VeloraComboBox {
            Layout.fillWidth: true
            enabled: choice.interactive
            model: choice.choices
            textRole: "label"
            valueRole: "value"
            currentIndex: {
                for (let i = 0; i < choice.choices.length; ++i)
                    if (choice.choices[i].value === choice.value)
                        return i
                return -1
            }
            onActivated: index => choice.chosen(choice.choices[index].value)
            Accessible.name: choice.label
            delegate: MenuItem {
                id: option
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : implicitWidth
                text: modelData.label
                highlighted: ListView.view ? ListView.view.currentIndex === index : false
                contentItem: Label { text: option.modelData.label; elide: Text.ElideRight; color: AppTheme.dark.textOnSurface }
            }
        }
    }
}
