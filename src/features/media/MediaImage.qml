import QtQuick

// A picture through the image provider, decoded at decodeSize and drawn to cover
// its box; the previous picture stays while a new one loads. Without an address
// the placeholder icon stands in; a failed picture shows failedIcon.
Rectangle {
    id: box

    property string source
    property string fallbackSource
    property size decodeSize: Qt.size(360, 540)
    property bool smoothly: false
    property string placeholderIcon: "movie"
    property string failedIcon: placeholderIcon
    readonly property string _shown: source.length > 0 ? source : fallbackSource

    color: "#161A21"
    clip: true

    RetainedImage {
        id: picture
        anchors.fill: parent
        source: box._shown
        sourceSize: box.decodeSize
        fillMode: Image.PreserveAspectCrop
        smooth: box.smoothly
    }
    Icon {
        anchors.centerIn: parent
        visible: !picture.showing
        name: picture.status === Image.Error ? box.failedIcon : box.placeholderIcon
        size: Math.min(48, box.width / 3)
        color: Qt.rgba(1, 1, 1, 0.3)
    }
}
