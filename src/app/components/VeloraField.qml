import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A text field in the house look: hint inside, icon at the start, filled dark,
// rounded outline that turns light blue when focused and takes the error
// colour with the check's message under it.
ColumnLayout {
    id: field

    property alias text: input.text
    property alias input: input
    property string hint
    property string iconName
    property string error
    property bool secret: false
    property alias trailing: trailingSlot.data
    signal accepted()

    spacing: 4

    TextField {
        id: input
        Layout.fillWidth: true
        placeholderText: field.hint
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        leftPadding: 44
        rightPadding: trailingSlot.children.length > 0 ? 48 : 14
        topPadding: 14
        bottomPadding: 14
        font.pixelSize: 15
        color: AppTheme.dark.textOnSurface
        placeholderTextColor: Qt.rgba(1, 1, 1, 0.45)
        selectByMouse: true
        Accessible.name: field.hint
        onAccepted: field.accepted()
        background: Rectangle {
            radius: AppTheme.dark.fieldRadius
            color: AppTheme.dark.fieldFill
            border.width: input.activeFocus ? AppTheme.dark.fieldFocusBorderWidth : 1
            border.color: field.error.length > 0 ? AppTheme.dark.error
                          : input.activeFocus ? AppTheme.dark.fieldFocusBorder : AppTheme.dark.fieldBorder
        }
        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: field.iconName
            size: 18
            color: input.activeFocus ? AppTheme.dark.primary : Qt.rgba(1, 1, 1, 0.55)
        }
        Item {
            id: trailingSlot
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    Label {
        visible: field.error.length > 0
        text: field.error
        color: AppTheme.dark.error
        font.pixelSize: 12
        Layout.leftMargin: 12
    }
}
