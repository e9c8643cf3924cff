import QtQuick
import QtQuick.Shapes

// The program's mark: a rounded cyan-to-green tile with a play triangle.
Item {
    id: mark
    property real size: 48
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        anchors.fill: parent
        radius: mark.size * 0.28
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: AppTheme.dark.primary }
            GradientStop { position: 1; color: AppTheme.dark.secondary }
        }
    }
    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillColor: AppTheme.dark.textOnPrimary
            scale: Qt.size(mark.width / 24, mark.height / 24)
            PathSvg { path: "M9.5 7.2v9.6l7.4-4.8z" }
        }
    }
}
