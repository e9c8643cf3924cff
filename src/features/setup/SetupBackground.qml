import QtQuick
import QtQuick.Shapes

// Diagonal gradient, two soft glows and a faint 48-pixel grid; purely decoration.
Item {
    id: background

    // Top left to bottom right, with the lines of equal colour running from the
    // lower left corner to the upper right one whatever the window's shape: the
    // end point lies on the normal of that other diagonal.
    Shape {
        id: diagonal
        readonly property real w: Math.max(1, width)
        readonly property real h: Math.max(1, height)
        readonly property real reach: 2 * w * h / (w * w + h * h)
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: diagonal.reach * diagonal.h
                y2: diagonal.reach * diagonal.w
                GradientStop { position: 0.0; color: "#07080B" }
                GradientStop { position: 0.55; color: "#0B1016" }
                GradientStop { position: 1.0; color: "#07120F" }
            }
            PathLine { x: diagonal.width; y: 0 }
            PathLine { x: diagonal.width; y: diagonal.height }
            PathLine { x: 0; y: diagonal.height }
            PathLine { x: 0; y: 0 }
        }
    }
    Rectangle {
        width: 620; height: 620; radius: 310
        x: -180; y: -200
        opacity: 0.18
        gradient: Gradient {
            GradientStop { position: 0.0; color: AppTheme.dark.primary }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
    Rectangle {
        width: 520; height: 520; radius: 260
        x: background.width - 340; y: background.height - 360
        opacity: 0.12
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: AppTheme.dark.secondary }
        }
    }
    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.03)
            ctx.lineWidth = 1
            ctx.beginPath()
            for (let x = 0.5; x < width; x += 48) { ctx.moveTo(x, 0); ctx.lineTo(x, height) }
            for (let y = 0.5; y < height; y += 48) { ctx.moveTo(0, y); ctx.lineTo(width, y) }
            ctx.stroke()
        }
    }
}
