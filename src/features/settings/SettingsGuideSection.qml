import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Guide & time": the guide's zone with a live preview, the manual shift and the guide's display.
SettingsSection {
    id: section

    objectName: "guideSection"
    title: "Guide & time"
    description: "Control how provider EPG times are interpreted and displayed."

    SettingsCard {
        title: "Home / display time zone"
        description: "Device local follows " + section.screen.platformName + " automatically. Choose a named home zone if you want the guide locked to another region; named zones include daylight-saving rules."
        VeloraComboBox {
            objectName: "timeZoneDropdown"
            Layout.fillWidth: true
            model: section.screen.timeZoneOptions
            textRole: "text"
            valueRole: "value"
            currentIndex: section.screen.selectedTimeZoneIndex
            onActivated: section.screen.change("epgTimeZoneId", currentValue)
            Accessible.name: "Home / display time zone"
        }
        RowLayout {
            spacing: 8
            Icon { name: "globe"; size: 18; color: AppTheme.dark.primary }
            Label {
                objectName: "timeZonePreview"
                Layout.fillWidth: true
                text: section.screen.timeZonePreview
                color: Qt.rgba(1, 1, 1, 0.78)
                wrapMode: Text.Wrap
            }
        }
    }

    SettingsCard {
        title: "EPG time shift"
        description: "Use this when a provider guide is consistently early or late. This shifts programme times and Now/Next detection without changing " + section.screen.platformName + " time."
        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "shiftLabel"
                Layout.fillWidth: true
                text: section.screen.shiftLabel
                font.pixelSize: 18
                font.weight: Font.Bold
                color: AppTheme.dark.textOnSurface
            }
            VeloraButton {
                objectName: "resetShiftButton"
                kind: "text"
                text: "Reset shift"
                enabled: section.draft.epgShiftMinutes !== 0
                onClicked: section.screen.resetShift()
            }
        }
        Slider {
            id: shiftSlider
            objectName: "shiftSlider"
            Layout.fillWidth: true
            from: -720
            to: 720
            stepSize: 15
            snapMode: Slider.SnapAlways
            value: section.draft.epgShiftMinutes
            onMoved: section.screen.setShiftFromSlider(value)
            Accessible.name: "EPG time shift"
            ToolTip {
                parent: shiftSlider.handle
                visible: shiftSlider.pressed
                text: section.screen.shiftLabel
            }
        }
        Label {
            text: "Range: -12:00 to +12:00 in 15-minute steps."
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.6)
        }
    }

    SettingsCard {
        title: "Guide display"
        description: "Tune how much EPG information Velora requests and shows."
        SettingsSwitch {
            objectName: "use24HourClockSwitch"
            title: "24-hour clock"
            subtitle: "Turn off for AM/PM guide times."
            checked: section.draft.use24HourClock
            onToggled: (on) => section.screen.change("use24HourClock", on)
        }
        SettingsSwitch {
            objectName: "showEpgDescriptionsSwitch"
            title: "Show programme descriptions"
            subtitle: "Display the EPG description below Now/Next."
            checked: section.draft.showEpgDescriptions
            onToggled: (on) => section.screen.change("showEpgDescriptions", on)
        }
        SettingsInfoBox {
            iconName: "refresh"
            title: "Guide refresh: on channel load"
            text: "Velora no longer polls the EPG in the background. Use the refresh button in Live TV whenever you want to pull the guide again."
        }
        SettingsDropdown {
            objectName: "listingLimitDropdown"
            label: "Programmes requested per channel"
            options: [{ text: "4 programmes", value: 4 }, { text: "6 programmes", value: 6 }, { text: "8 programmes", value: 8 },
                      { text: "12 programmes", value: 12 }, { text: "16 programmes", value: 16 }]
            value: section.draft.epgListingLimit
            onChosen: (value) => section.screen.change("epgListingLimit", value)
        }
    }
}
