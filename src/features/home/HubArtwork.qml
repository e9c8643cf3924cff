import QtQuick

// An item's artwork filling its box, cropped: the network picture decoded at
// decodeSize, a broken-image box when it fails, a dark gradient with a centred
// icon when the item has no address.
Item {
    id: artwork

    property string address
    property size decodeSize: Qt.size(640, 960)
    // The icon drawn when there is no address.
    property string placeholderIcon: "film"
    property real iconSize: 34
    // Shown when the picture fails to load; the hub's cards mark the failure, search
    // results show their section's icon as they do without an address.
    property string failedIcon: "brokenImage"

    readonly property bool _hasAddress: address.trim().length > 0
    clip: true

    Rectangle {
        anchors.fill: parent
        visible: !artwork._hasAddress || !picture.showing
        gradient: Gradient {
            GradientStop { position: 0; color: "#1A2030" }
            GradientStop { position: 1; color: "#0B0E14" }
        }
        Icon {
            anchors.centerIn: parent
            name: artwork._hasAddress && picture.status === Image.Error ? artwork.failedIcon : artwork.placeholderIcon
            size: artwork.iconSize
            color: Qt.rgba(1, 1, 1, 0.28)
        }
    }
    // Keeps the picture before while a new one loads: the rails are rebuilt when the
    // hub reloads its viewing data, and their cards must not flash empty.
    RetainedImage {
        id: picture
        anchors.fill: parent
        source: artwork._hasAddress ? "image://net/" + encodeURIComponent(artwork.address.trim()) : ""
        sourceSize: artwork.decodeSize
        fillMode: Image.PreserveAspectCrop
    }
}
