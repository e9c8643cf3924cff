import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A segmented choice of exactly one of its { label, value } options; choosing
// the selected one again changes nothing.
Rectangle {
    id: selector

    property var options: []
    property string value
    property string name
    signal selected(string value)

    Layout.fillWidth: true
    implicitHeight: 48
    radius: height / 2
    color: "transparent"
    border.color: AppTheme.dark.outline
    Accessible.role: Accessible.PageTabList
    Accessible.name: name

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 2
        Repeater {
            model: selector.options
            delegate: AbstractButton {
                id: segment
                required property var modelData
                readonly property bool selectedSegment: selector.value === modelData.value

                objectName: "segment-" + modelData.value
                text: modelData.label
                Layout.fillWidth: true
                Layout.fillHeight: true
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.checkable: true
                Accessible.checked: selectedSegment
                Accessible.onPressAction: clicked()
                onClicked: if (!selectedSegment) selector.selected(modelData.value)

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
                        elide: Text.ElideRight
                        Layout.maximumWidth: segment.width - 40
                        color: segment.selectedSegment ? AppTheme.dark.textOnPrimaryContainer : AppTheme.dark.textOnSurface
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
