import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A segmented choice of one section: "Live TV", "Movies", "Series".
Rectangle {
    id: selector

    property string value
    signal selected(string value)

    readonly property var options: [
        { label: "Live TV", value: "live" },
        { label: "Movies", value: "movies" },
        { label: "Series", value: "series" }
    ]

    implicitWidth: segments.implicitWidth + 8
    implicitHeight: 48
    radius: height / 2
    color: "transparent"
    border.color: AppTheme.dark.outline
    Accessible.role: Accessible.PageTabList
    Accessible.name: "Section"

    Row {
        id: segments
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: selector.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                readonly property bool selectedSegment: selector.value === modelData.value

                objectName: "section-" + modelData.value
                text: modelData.label
                implicitWidth: 150
                implicitHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: selectedSegment
                Accessible.onPressAction: clicked()
                onClicked: selector.selected(modelData.value)

                background: Rectangle {
                    radius: height / 2
                    color: segment.selectedSegment ? AppTheme.dark.primaryContainer
                         : segment.hovered ? Qt.rgba(1, 1, 1, 0.06) : "transparent"
                    border.width: segment.visualFocus ? 1.5 : 0
                    border.color: AppTheme.dark.primary
                }
                contentItem: RowLayout {
                    spacing: 6
                    Item { Layout.fillWidth: true }
                    Icon {
                        visible: segment.selectedSegment
                        name: "check"
                        size: 18
                        color: AppTheme.dark.textOnPrimaryContainer
                    }
                    Label {
                        text: segment.text
                        font.weight: Font.DemiBold
                        color: segment.selectedSegment ? AppTheme.dark.textOnPrimaryContainer : AppTheme.dark.textOnSurface
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
