import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A drop-down setting: its label, and a drop-down of { text, value } items.
RowLayout {
    id: row

    property string label
    property var options: []
    property var value
    signal chosen(var value)

    Layout.fillWidth: true
    spacing: 16

    Label { Layout.fillWidth: true; text: row.label; color: AppTheme.dark.textOnSurface; font.pixelSize: 15; wrapMode: Text.Wrap }
    VeloraComboBox {
        objectName: "dropdown"
        Layout.preferredWidth: 260
        model: row.options
        textRole: "text"
        valueRole: "value"
        currentIndex: row.options.findIndex(option => option.value === row.value)
        onActivated: row.chosen(currentValue)
        Accessible.name: row.label
    }
}
