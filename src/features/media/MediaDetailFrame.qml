import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velora.Features

// The detail column of the movies and series screens: the video or hero artwork,
// the playback controls, title and favourite, a metadata row, the actions, errors,
// overview and detail lines, then what the screen adds (seasons and episodes).
Rectangle {
    id: frame

    required property MediaScreenState screen
    required property string emptyTitle
    required property string emptyText
    property bool seriesLayout: false
    // The metadata row and the actions under it, given by each screen.
    property Component metadata
    property Component actions
    property Component extra
    readonly property Item playerView: playerLoader.item as Item

    objectName: "mediaDetailFrame"
    color: AppTheme.dark.background

    MediaMessage {
        objectName: "chooseMessage"
        anchors.centerIn: parent
        visible: !frame.screen.hasSelection
        iconName: frame.seriesLayout ? "videoLibrary" : "movie"
        title: frame.emptyTitle
        text: frame.emptyText
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: frame.screen.hasSelection
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 12

            Rectangle {
                id: videoArea
                objectName: "mediaVideoArea"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.preferredHeight: width * 9 / 16
                radius: 14
                color: "black"
                clip: true

                MediaImage {
                    anchors.fill: parent
                    visible: !frame.screen.selectionPlaying
                    radius: 14
                    color: "black"
                    source: frame.screen.detail.hero || ""
                    fallbackSource: frame.screen.detail.heroFallback || ""
                    decodeSize: Qt.size(1280, 720)
                    smoothly: true
                    placeholderIcon: frame.seriesLayout ? "videoLibrary" : "movie"
                    failedIcon: "brokenImage"
                    // clip only cuts to the rectangle: the artwork's corners are rounded
                    // by the same mask as the player's picture.
                    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                    layer.effect: ShaderEffect {
                        readonly property size areaSize: Qt.size(width, height)
                        readonly property real radius: 14
                        fragmentShader: "qrc:/Velora/rounded_corners.frag.qsb"
                    }
                    Rectangle {
                        visible: frame.seriesLayout
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: parent.height / 2
                        gradient: Gradient {
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
                        }
                    }
                }
                Loader {
                    id: playerLoader
                    anchors.fill: parent
                    active: frame.screen.selectionPlaying && frame.screen.player !== null
                    sourceComponent: PlayerView { service: frame.screen.player }
                }
                Rectangle {
                    objectName: "playingInVlc"
                    anchors.centerIn: parent
                    visible: frame.screen.playingExternally
                    radius: 12
                    color: Qt.rgba(0.08, 0.09, 0.11, 0.92)
                    implicitWidth: vlcLabel.implicitWidth + 48
                    implicitHeight: vlcLabel.implicitHeight + 28
                    Label {
                        id: vlcLabel
                        anchors.centerIn: parent
                        text: "Playing in VLC"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: AppTheme.dark.textOnSurface
                    }
                }
            }
            ProgressBar {
                visible: frame.seriesLayout && frame.screen.starting
                indeterminate: true
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            MediaPlaybackControls {
                visible: frame.screen.selectionPlaying
                screen: frame.screen
                seriesLayout: frame.seriesLayout
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label {
                    objectName: "detailTitle"
                    text: frame.screen.detail.title || ""
                    font.pixelSize: 26
                    font.weight: Font.Black
                    color: AppTheme.dark.textOnSurface
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                IconButton {
                    objectName: "detailFavourite"
                    iconName: frame.screen.selectedFavourite ? "star" : "starOutline"
                    iconColor: frame.screen.selectedFavourite ? "#FFC107" : "white"
                    tip: frame.screen.selectedFavourite ? "Remove from favourites" : "Add to favourites"
                    onClicked: frame.screen.toggleSelectedFavourite()
                }
            }
            Loader {
                sourceComponent: frame.metadata
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            Loader {
                sourceComponent: frame.actions
                // The play buttons stand in for the controls while the selection is not playing.
                visible: item !== null && !frame.screen.selectionPlaying
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            MediaInlineError {
                objectName: "playbackError"
                text: frame.screen.playbackError
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            ProgressBar {
                visible: frame.screen.loadingDetails
                indeterminate: true
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            MediaInlineError {
                objectName: "detailsError"
                text: frame.screen.loadingDetails ? "" : frame.screen.detailsError
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            ColumnLayout {
                visible: !frame.screen.loadingDetails && frame.screen.detailsError.length === 0
                spacing: 8
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label {
                    visible: !frame.seriesLayout && (frame.screen.detail.plot || "").length > 0
                    text: "Overview"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: AppTheme.dark.textOnSurface
                }
                Label {
                    objectName: "detailPlot"
                    visible: text.length > 0
                    text: frame.screen.detail.plot || ""
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, 0.8)
                    Layout.fillWidth: true
                }
                Repeater {
                    model: frame.screen.detail.lines || []
                    delegate: RowLayout {
                        required property var modelData
                        spacing: 12
                        Layout.fillWidth: true
                        Label {
                            text: modelData.label
                            font.weight: Font.Bold
                            color: Qt.rgba(1, 1, 1, 0.6)
                            Layout.preferredWidth: 80
                            Layout.alignment: Qt.AlignTop
                        }
                        Label {
                            text: modelData.value
                            wrapMode: Text.Wrap
                            color: AppTheme.dark.textOnSurface
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            Loader {
                sourceComponent: frame.extra
                visible: item !== null
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
            }
            Item { implicitHeight: 8 }
        }
    }
}
