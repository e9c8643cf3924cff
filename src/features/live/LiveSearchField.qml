import QtQuick
import QtQuick.Controls

// A channel search field with its icon and, while there is text, a clear button.
TextField {
    id: field

    // The text the screen holds; every change of the field is offered back through edited.
    required property string query
    property string hint
    signal edited(string text)

    implicitHeight: 46
    text: query
    placeholderText: hint
    Accessible.name: placeholderText
    leftPadding: 40
    rightPadding: clearButton.visible ? 44 : 12
    // Every change reaches the state, also text set without typing.
    onTextChanged: if (text !== field.query) field.edited(text)
    background: Rectangle {
        radius: AppTheme.dark.fieldRadius
        color: AppTheme.dark.fieldFill
        border.width: field.activeFocus ? AppTheme.dark.fieldFocusBorderWidth : 1
        border.color: field.activeFocus ? AppTheme.dark.fieldFocusBorder : AppTheme.dark.fieldBorder
    }
    Icon {
        name: "search"
        size: 20
        color: Qt.rgba(1, 1, 1, 0.6)
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }
    IconButton {
        id: clearButton
        objectName: "clearSearchButton"
        visible: field.query.length > 0
        iconName: "close"
        iconSize: 18
        tip: "Clear search"
        implicitWidth: 36
        implicitHeight: 36
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        onClicked: field.edited("")
    }
}
