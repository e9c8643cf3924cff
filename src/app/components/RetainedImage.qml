import QtQuick

// A picture that keeps showing the one before while a new source loads, so a list
// row reused for another item while scrolling never flashes empty. A source that
// fails, or no source, shows nothing (the caller draws its placeholder).
Item {
    id: picture

    property url source
    property size sourceSize
    property int fillMode: Image.PreserveAspectFit
    // True while a picture is drawn, the new one or the one kept from before.
    readonly property bool showing: current.visible || previous.visible
    readonly property int status: current.status

    // The last source that loaded; shown while the next one is on its way.
    property url _heldSource

    Image {
        id: previous
        anchors.fill: parent
        source: picture._heldSource
        sourceSize: picture.sourceSize
        fillMode: picture.fillMode
        smooth: picture.smooth
        asynchronous: true
        cache: true
        visible: current.status === Image.Loading && status === Image.Ready
    }
    Image {
        id: current
        anchors.fill: parent
        source: picture.source
        sourceSize: picture.sourceSize
        fillMode: picture.fillMode
        smooth: picture.smooth
        asynchronous: true
        cache: true
        visible: status === Image.Ready
        onStatusChanged: {
            if (status === Image.Ready)
                picture._heldSource = source
        }
    }
}
