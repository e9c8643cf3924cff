import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Velora
import Velora.Player

// The video area of a playing screen: picture, subtitle text, and the overlay
// of controls that shows while the mouse moves over it.
FocusScope {
    id: view

    required property PlayerService service
    // Screens that play a list (channels, episodes) enable these.
    property bool hasPrevious: false
    property bool hasNext: false
    signal previousRequested()
    signal nextRequested()

    readonly property bool softwareVideo: GraphicsInfo.api !== GraphicsInfo.OpenGL
    readonly property Item videoItem: videoLoader.item as Item
    // Full screen belongs to the view: the window goes full screen and the
    // picture alone fills it, whichever page holds the view.
    readonly property bool fullScreen: _fullScreenWindow !== null
    readonly property bool overlayShown: overlay.opacity > 0

    // The window taken full screen, and how it was before, to give it back as it was.
    property QtObject _fullScreenWindow: null
    property int _visibilityBefore: Window.Windowed
    property rect _geometryBefore
    // Whether the window has reported full screen since the view asked for it.
    // Reports arrive late on X11, so only a change away from full screen that
    // follows one (the window manager or the system taking the window out)
    // ends the view's full screen too.
    property bool _windowWasFullScreen: false

    objectName: "playerView"
    activeFocusOnTab: true
    implicitWidth: 640
    implicitHeight: 360

    function toggleFullScreen() {
        if (view.fullScreen)
            view.leaveFullScreen()
        else
            view.enterFullScreen()
    }
    function enterFullScreen() {
        const window = Window.window
        if (!window || view.fullScreen)
            return
        view._visibilityBefore = window.visibility
        view._geometryBefore = Qt.rect(window.x, window.y, window.width, window.height)
        view._windowWasFullScreen = window.visibility === Window.FullScreen
        view._fullScreenWindow = window
        window.showFullScreen()
        view.forceActiveFocus()
    }
    function leaveFullScreen() {
        const window = view._fullScreenWindow
        if (!window)
            return
        view._fullScreenWindow = null
        view._restoreWindow(window)
    }
    Connections {
        target: view._fullScreenWindow
        function onVisibilityChanged(visibility) {
            if (visibility === Window.FullScreen) {
                view._windowWasFullScreen = true
            } else if (view._windowWasFullScreen && view._visibilityBefore !== Window.FullScreen) {
                // The window left full screen without us: give the page its picture back.
                view._fullScreenWindow = null
            }
        }
    }
    function _restoreWindow(window) {
        switch (view._visibilityBefore) {
        case Window.FullScreen:
            break
        case Window.Maximized:
            window.showMaximized()
            break
        default: {
            window.showNormal()
            // Window managers restore the geometry themselves; without one it
            // would stay at the screen's size.
            const g = view._geometryBefore
            if (window.x !== g.x || window.y !== g.y || window.width !== g.width || window.height !== g.height)
                window.setGeometry(g.x, g.y, g.width, g.height)
        }
        }
    }
    function showOverlay() {
        overlay.shown = true
        hideTimer.restart()
    }
    function formatTime(microseconds) {
        const total = Math.max(0, Math.floor(microseconds / 1000000))
        const hours = Math.floor(total / 3600)
        const minutes = Math.floor((total % 3600) / 60)
        const seconds = total % 60
        const two = n => (n < 10 ? "0" : "") + n
        return hours > 0 ? hours + ":" + two(minutes) + ":" + two(seconds) : two(minutes) + ":" + two(seconds)
    }

    Keys.onPressed: function(event) {
        const s = view.service
        if (!s)
            return
        switch (event.key) {
        case Qt.Key_MediaPlay: if (!s.playing) s.togglePlay(); break
        case Qt.Key_MediaPause: if (s.playing) s.togglePlay(); break
        case Qt.Key_MediaTogglePlayPause:
        case Qt.Key_Space: s.togglePlay(); break
        case Qt.Key_MediaNext: view.nextRequested(); break
        case Qt.Key_MediaPrevious: view.previousRequested(); break
        // Channel up and down walk the screen's list, as the remote's keys do.
        case Qt.Key_ChannelUp:
        case Qt.Key_PageUp:
            if (!view.hasNext)
                return
            view.nextRequested()
            break
        case Qt.Key_ChannelDown:
        case Qt.Key_PageDown:
            if (!view.hasPrevious)
                return
            view.previousRequested()
            break
        case Qt.Key_J: s.seekBy(-10); break
        case Qt.Key_I:
        case Qt.Key_L: s.seekBy(10); break
        case Qt.Key_Left: s.seekBy(-2); break
        case Qt.Key_Right: s.seekBy(2); break
        case Qt.Key_Up: s.changeVolume(Math.min(100, s.volume + 5)); break
        case Qt.Key_Down: s.changeVolume(Math.max(0, s.volume - 5)); break
        case Qt.Key_F: view.toggleFullScreen(); break
        // The options button sits in the picture's top bar, out of the Tab order.
        case Qt.Key_O: optionsButton.openOptions(); break
        case Qt.Key_Escape:
            if (!view.fullScreen)
                return
            view.leaveFullScreen()
            break
        // The page's controls lie hidden under the picture: focus stays here.
        case Qt.Key_Tab:
        case Qt.Key_Backtab:
            if (!view.fullScreen)
                return
            break
        default:
            return
        }
        event.accepted = true
        view.showOverlay()
    }

    DisplaySleepInhibitor {
        active: view.service !== null && view.service.playing && view.service.hasVideo
    }

    onVisibleChanged: if (!visible) view.leaveFullScreen()
    Component.onDestruction: {
        const window = view._fullScreenWindow
        if (window && window.visible)
            view._restoreWindow(window)
    }

    Rectangle {
        id: surface
        objectName: "videoSurface"
        // In full screen the surface itself moves to the top of the window, over
        // the page and under the popups; moving the one video item keeps its
        // render context.
        parent: view.fullScreen ? view.Window.contentItem : view
        z: view.fullScreen ? 999999 : 0
        anchors.fill: parent
        color: "black"
        radius: view.fullScreen ? 0 : 12
        clip: true
        // A clip is a rectangle; the mask keeps the picture inside the rounded corners.
        layer.enabled: radius > 0 && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShaderEffect {
            readonly property size areaSize: Qt.size(width, height)
            readonly property real radius: surface.radius
            fragmentShader: "qrc:/Velora/rounded_corners.frag.qsb"
        }

        // The picture, shaped by the remembered video fit.
        Item {
            id: frame
            readonly property string fit: view.service && view.service.options ? view.service.options.videoFit : "fit"
            readonly property real aspect: view.service ? view.service.videoAspect : 0
            readonly property real areaAspect: surface.width / Math.max(1, surface.height)
            readonly property bool cover: fit === "fill"
            readonly property bool stretch: fit === "stretch" || aspect <= 0
            readonly property bool wider: aspect > areaAspect
            width: stretch ? surface.width : (wider !== cover ? surface.width : surface.height * aspect)
            height: stretch ? surface.height : (wider !== cover ? surface.width / aspect : surface.height)
            anchors.centerIn: parent

            Loader {
                id: videoLoader
                anchors.fill: parent
                sourceComponent: view.softwareVideo ? softwareVideoComponent : openGlVideoComponent
            }
        }
        Component { id: openGlVideoComponent; MpvVideoItem { player: view.service } }
        Component { id: softwareVideoComponent; MpvSoftwareVideoItem { player: view.service } }

        // libmpv draws subtitles into the picture; without a picture they show here.
        Rectangle {
            objectName: "subtitleLayer"
            visible: view.service !== null && !view.service.hasVideo && view.service.subtitleText.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: Math.min(subtitle.implicitWidth + 24, parent.width - 32)
            height: subtitle.implicitHeight + 8
            color: "#AA000000"
            radius: 4
            Text {
                id: subtitle
                anchors.centerIn: parent
                width: Math.min(implicitWidth, view.width - 56)
                text: view.service ? view.service.subtitleText : ""
                color: "white"
                font.pointSize: 32
                lineHeight: 1.4
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: view.service !== null && view.service.buffering
            visible: running
        }

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            cursorShape: overlay.shown ? Qt.ArrowCursor : Qt.BlankCursor
            onPositionChanged: view.showOverlay()
            onClicked: { view.forceActiveFocus(); view.showOverlay() }
            onDoubleClicked: view.toggleFullScreen()
            onWheel: function(wheel) {
                if (view.service)
                    view.service.changeVolume(Math.max(0, Math.min(100, view.service.volume + (wheel.angleDelta.y > 0 ? 5 : -5))))
                view.showOverlay()
            }
        }

        Timer {
            id: hideTimer
            interval: 3000
            onTriggered: overlay.shown = false
        }

        Item {
            id: overlay
            objectName: "playerOverlay"
            property bool shown: false
            anchors.fill: parent
            opacity: shown ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { enabled: !VeloraRoute.reduceMotion; NumberAnimation { duration: 150 } }

            // Top bar.
            Rectangle {
                anchors.top: parent.top
                width: parent.width
                height: 56
                gradient: Gradient {
                    GradientStop { position: 0; color: "#99000000" }
                    GradientStop { position: 1; color: "#00000000" }
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 8
                    Item { Layout.fillWidth: true }
                    PlaybackOptionsButton { id: optionsButton; service: view.service }
                }
            }

            // Bottom: seek bar over the control bar.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 56 + seekBar.height
                gradient: Gradient {
                    GradientStop { position: 0; color: "#00000000" }
                    GradientStop { position: 0.4; color: "#AA000000" }
                    GradientStop { position: 1; color: "#DD000000" }
                }

                Slider {
                    id: seekBar
                    objectName: "seekBar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    height: 24
                    from: 0
                    to: view.service && view.service.duration > 0 ? view.service.duration / 1000000 : 1
                    enabled: view.service !== null && view.service.duration > 0
                    value: pressed ? value : (view.service ? view.service.position / 1000000 : 0)
                    onMoved: if (view.service) view.service.seekTo(value)
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Seek"
                }

                RowLayout {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    height: 56
                    spacing: 4

                    PlayerControlButton {
                        iconName: "skipPrevious"; tip: "Previous"
                        enabled: view.hasPrevious
                        onClicked: view.previousRequested()
                    }
                    PlayerControlButton {
                        objectName: "playPauseButton"
                        iconName: view.service && view.service.playing ? "pause" : "playArrow"
                        tip: view.service && view.service.playing ? "Pause" : "Play"
                        onClicked: if (view.service) view.service.togglePlay()
                    }
                    PlayerControlButton {
                        iconName: "skipNext"; tip: "Next"
                        enabled: view.hasNext
                        onClicked: view.nextRequested()
                    }
                    PlayerControlButton {
                        iconName: view.service && view.service.volume <= 0 ? "volumeOff" : "volumeUp"
                        tip: "Volume"
                        onClicked: if (view.service) view.service.changeVolume(view.service.volume > 0 ? 0 : 100)
                    }
                    Slider {
                        objectName: "volumeSlider"
                        // In a narrow view the volume button alone stays, so the time and
                        // the full-screen button keep their place.
                        visible: view.width >= 460
                        Layout.preferredWidth: 90
                        from: 0
                        to: 100
                        value: pressed ? value : (view.service ? view.service.volume : 100)
                        onMoved: if (view.service) view.service.changeVolume(value)
                        focusPolicy: Qt.NoFocus
                        Accessible.name: "Volume"
                    }
                    Label {
                        objectName: "positionLabel"
                        Layout.leftMargin: 8
                        Layout.fillWidth: true
                        Layout.minimumWidth: 0
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: 13
                        text: view.service ? view.formatTime(view.service.position) + " / " + view.formatTime(view.service.duration) : ""
                    }
                    PlayerControlButton {
                        objectName: "fullScreenButton"
                        iconName: view.fullScreen ? "fullscreenExit" : "fullscreen"
                        tip: view.fullScreen ? "Exit full screen" : "Full screen"
                        onClicked: view.toggleFullScreen()
                    }
                }
            }
        }
    }

    // The keyboard belongs to the view, so its buttons take no focus.
    component PlayerControlButton: IconButton {
        implicitWidth: 40
        implicitHeight: 40
        focusPolicy: Qt.NoFocus
        iconSize: 28
        iconColor: "white"
    }
}
