// SPDX-License-Identifier: GPL-3.0-or-later
// The one-line text box of every view that imports Lumora.Controls after the standard controls.
// It takes the theme's colours, and a right click, the menu key or Shift+F10 opens the text menu
// (TextMenu: undo, cut, copy, paste, select all). Views may ask for more:
// - `revealPasswordButton`: an eye button at the right end of a password box that shows the
//   password while it is checked; it is there while the box is editable and holds text, and the
//   password is hidden again when the box is emptied;
// - `clearButton`: a button that empties the box, there while the box has the focus, is
//   editable and holds text;
// - `readOnlyStyle`: a box that reads like plain text: no background or border, and it takes no
//   focus (its menu still selects all and copies).
// Emptying the box with its button is an edit of the person's (textEdited, then `cleared`), so a
// view that follows textEdited sees it. Neither button takes the focus: the caret stays in the box.
// The placeholder is shown as it is (plain text); the box is built on the templates, as the
// standard one is, so that no other placeholder reads it as markup.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Controls.impl as Impl
import QtQuick.Templates as T
import Lumora.Controls

T.TextField {
    id: box
    implicitWidth: implicitBackgroundWidth + leftInset + rightInset
                   || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding,
                             placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 6
    leftPadding: padding + 4
    verticalAlignment: TextInput.AlignVCenter
    property bool revealPasswordButton: false
    property bool clearButton: false
    property bool readOnlyStyle: false
    // The password is shown (the reveal button is checked).
    property bool revealPassword: false
    // A password box: never cut or copied, also while its password is shown.
    readonly property bool passwordBox: echoMode !== TextInput.Normal || revealPassword
    readonly property bool revealShown: revealPasswordButton && !readOnly && length > 0
    readonly property bool clearShown: clearButton && !readOnly && activeFocus && length > 0
    signal cleared()

    // Shown in clear while revealed; the view's own echo mode (a binding too) comes back after.
    Binding {
        target: box
        property: "echoMode"
        value: TextInput.Normal
        when: box.revealPassword
        restoreMode: Binding.RestoreBindingOrValue
    }
    onLengthChanged: if (length === 0) revealPassword = false

    function clearText() {
        if (length === 0)
            return
        // As a person's edit: undoable, and announced with textEdited.
        remove(0, length)
        cleared()
    }

    property var textMenu: null
    function openTextMenu(x, y) {
        if (textMenu === null)
            textMenu = menuComponent.createObject(box, { target: box })
        textMenu.passwordBox = Qt.binding(() => box.passwordBox)
        textMenu.openAt(x, y)
    }
    Component {
        id: menuComponent
        TextMenu {
            onClosed: if (!box.readOnlyStyle && box.enabled) box.forceActiveFocus()
        }
    }

    color: Theme.textPrimary
    placeholderTextColor: Theme.textSecondary
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentText
    selectByMouse: true
    activeFocusOnPress: !readOnlyStyle
    activeFocusOnTab: !readOnlyStyle
    rightPadding: 10 + (innerButtons.item && innerButtons.item.visible ? innerButtons.item.width : 0)
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 32
        radius: Theme.controlCornerRadius
        visible: !box.readOnlyStyle
        color: !box.enabled ? Theme.controlFillDisabled : (box.activeFocus ? Theme.cardBackground : Theme.controlFill)
        border.width: 1
        border.color: Theme.controlStroke
        // The accent line along the bottom while the box is being edited.
        Rectangle {
            visible: box.activeFocus
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            height: 2
            radius: 1
            color: Theme.accent
        }
    }

    Impl.PlaceholderText {
        id: placeholder
        x: box.leftPadding
        y: box.topPadding
        width: box.width - (box.leftPadding + box.rightPadding)
        height: box.height - (box.topPadding + box.bottomPadding)
        textFormat: Text.PlainText
        text: box.placeholderText
        font: box.font
        color: box.placeholderTextColor
        verticalAlignment: box.verticalAlignment
        visible: !box.length && !box.preeditText && (!box.activeFocus || box.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: box.renderType
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: function(eventPoint) {
            if (!box.readOnlyStyle)
                box.forceActiveFocus()
            box.openTextMenu(eventPoint.position.x, eventPoint.position.y)
        }
    }
    Keys.onPressed: function(event) {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            const caret = box.cursorRectangle
            box.openTextMenu(caret.x, caret.y + caret.height)
            event.accepted = true
        } else if (box.passwordBox && (event.matches(StandardKey.Copy) || event.matches(StandardKey.Cut))) {
            event.accepted = true
        }
    }

    // The buttons at the right end, made only for a box that asks for them.
    Loader {
        id: innerButtons
        active: box.revealPasswordButton || box.clearButton
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 2
        sourceComponent: Component {
            Row {
                visible: box.revealShown || box.clearShown
                spacing: 0
                // The eye, checked while the password is shown.
                Basic.AbstractButton {
                    id: reveal
                    objectName: "revealPasswordButton"
                    visible: box.revealShown
                    width: 30
                    height: parent.height
                    checkable: true
                    checked: box.revealPassword
                    onToggled: box.revealPassword = checked
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.name: Texts.text("TextBox_ShowPassword")
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: reveal.down ? Theme.subtleFillPressed : (reveal.hovered ? Theme.subtleFillHover : "transparent")
                    }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            width: 16
                            height: 16
                            key: reveal.checked ? "Hide" : "RedEye"
                            color: Theme.textSecondary
                        }
                    }
                }
                // The cross that empties the box.
                Basic.AbstractButton {
                    id: clear
                    objectName: "clearButton"
                    visible: box.clearShown
                    width: 30
                    height: parent.height
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.name: Texts.text("TextBox_Clear")
                    onClicked: box.clearText()
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: clear.down ? Theme.subtleFillPressed : (clear.hovered ? Theme.subtleFillHover : "transparent")
                    }
                    contentItem: Item {
                        Icon {
                            anchors.centerIn: parent
                            width: 10
                            height: 10
                            key: "CloseIconGeometry"
                            color: Theme.textSecondary
                        }
                    }
                }
            }
        }
    }
}
