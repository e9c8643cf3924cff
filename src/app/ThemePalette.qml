import QtQuick

// The values one theme is made of. A declared type, so every binding to
// AppTheme.current.<name> is checked against these properties.
QtObject {
    readonly property bool isDark: true

    readonly property color primary: "#72DEFF"
    readonly property color textOnPrimary: "#001F2A"
    readonly property color primaryContainer: "#153847"
    readonly property color textOnPrimaryContainer: "#C4F2FF"

    readonly property color secondary: "#8BE9C1"
    readonly property color textOnSecondary: "#000000"
    readonly property color secondaryContainer: "#173A2D"

    readonly property color error: "#CF6679"
    readonly property color textOnError: "#000000"

    readonly property color surface: "#0F1116"
    readonly property color textOnSurface: "#FFFFFF"
    readonly property color outline: "#3B424D"
    readonly property color outlineVariant: "#252A32"

    readonly property color background: "#07080B"

    readonly property color cardFill: "#11141A"
    readonly property real cardElevation: 0
    readonly property real cardMargin: 0
    readonly property real cardRadius: 16
    readonly property color cardBorder: Qt.rgba(1, 1, 1, 0.055)
    readonly property real cardBorderWidth: 1
    readonly property color cardShadow: Qt.rgba(0, 0, 0, 0.35)

    readonly property color divider: Qt.rgba(1, 1, 1, 0.06)
    readonly property real dividerThickness: 1
    readonly property real dividerSpacing: 1

    readonly property real filledButtonRadius: 11
    readonly property int filledButtonWeight: Font.ExtraBold
    readonly property real outlinedButtonRadius: 11
    readonly property color outlinedButtonBorder: Qt.rgba(1, 1, 1, 0.12)

    readonly property color fieldFill: "#11141A"
    readonly property real fieldRadius: 12
    readonly property color fieldBorder: Qt.rgba(1, 1, 1, 0.07)
    readonly property color fieldFocusBorder: "#72DEFF"
    readonly property real fieldFocusBorderWidth: 1.3

    readonly property bool noticeFloating: true

    readonly property color tooltipFill: "#20252E"
    readonly property real tooltipRadius: 8

    readonly property int themeChangeDuration: 200
}
