// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-line text box of every view that imports Lumora.Controls after the standard
// controls: the theme's colours, and the text menu (TextMenu: undo, cut, copy, paste, select
// all) on a right click, the menu key or Shift+F10. With `readOnlyStyle` it reads like plain
// text: no background or border, and it takes no focus (its menu still selects all and copies).
// Inside a ScrollView it scrolls as the standard one does. Its text and placeholder are plain
// text unless a view says otherwise (textFormat); the box is built on the templates, as the
// standard one is, so that no other placeholder reads markup.
import QtQuick
import QtQuick.Controls.impl as Impl
import QtQuick.Templates as T
import Lumora.Controls

T.TextArea {
    id: box
    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding, implicitBackgroundWidth + leftInset + rightInset,
                            placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, implicitBackgroundHeight + topInset + bottomInset,
                             placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 6
    leftPadding: padding + 4
    textFormat: TextEdit.PlainText
    property bool readOnlyStyle: false

    property var textMenu: null
    function openTextMenu(x, y) {
        if (textMenu === null)
            textMenu = menuComponent.createObject(box, { target: box })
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
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 32
        radius: Theme.controlCornerRadius
        visible: !box.readOnlyStyle
        color: !box.enabled ? Theme.controlFillDisabled : (box.activeFocus ? Theme.cardBackground : Theme.controlFill)
        border.width: 1
        border.color: box.activeFocus ? Theme.accent : Theme.controlStroke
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
        }
    }
}
