import QtQuick
import QtQuick.Shapes

// The two glyphs of the organising views that the shared icon set lacks: a
// drag handle (two bars, drawn as rectangles because every list row has one
// and a layered shape per row slows fast scrolling) and a numbered list,
// drawn from its 24×24 path.
Item {
    id: glyph

    property string name: "dragHandle"
    property color color: AppTheme.dark.textOnSurface
    property real size: 22

    implicitWidth: size
    implicitHeight: size

    readonly property var paths: ({
        "numberedList": "M2 17h2v.5H3v1h1v.5H2v1h3v-4H2v1zm1-9h1V4H2v1h1v3zm-1 3h1.8L2 13.1v.9h3v-1H3.2L5 10.9V10H2v1zm5-6v2h14V5H7zm0 14h14v-2H7v2zm0-6h14v-2H7v2z"
    })

    Repeater {
        model: glyph.name === "dragHandle" ? [9, 13] : []
        Rectangle {
            required property int modelData
            x: glyph.width * 4 / 24
            y: glyph.height * modelData / 24
            width: glyph.width * 16 / 24
            height: glyph.height * 2 / 24
            color: glyph.color
        }
    }

    Shape {
        visible: glyph.name !== "dragHandle"
        anchors.fill: parent
        antialiasing: true
        layer.enabled: visible
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            fillColor: glyph.color
            scale: Qt.size(glyph.width / 24, glyph.height / 24)
            PathSvg { path: glyph.paths[glyph.name] || "" }
        }
    }
}
