// SPDX-License-Identifier: GPL-3.0-or-later
// The menu of a text box, one-line or multi-line: undo, cut, copy, paste and select all, each
// usable only while it can act on `target`, with the key that does the same beside it. A
// password box offers neither cut nor copy, also while its password is shown. The texts are the
// UI language's, taken when the menu is made; a box makes its menu the first time it opens it.
//
// The selection the box had when the menu opened is the one cut or copied: the menu takes the
// keyboard focus, and a box may drop its selection when it loses it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Menu {
    id: menu
    required property Item target
    // Neither cut nor copy (a password, hidden or shown).
    property bool passwordBox: false
    property int selectionStart: 0
    property int selectionEnd: 0
    readonly property bool hasSelection: selectionEnd > selectionStart
    readonly property bool editable: !target.readOnly && target.enabled

    topPadding: 4
    bottomPadding: 4

    // Opens at `x`, `y` of the box, keeping the box's selection for the entries.
    function openAt(x, y) {
        selectionStart = target.selectionStart
        selectionEnd = target.selectionEnd
        popup(target, x, y)
    }
    function restoreSelection() {
        if (hasSelection)
            target.select(selectionStart, selectionEnd)
    }

    background: Rectangle {
        implicitWidth: 200
        color: Theme.dialogBackground
        border.width: 1
        border.color: Theme.cardBorder
        radius: Theme.overlayCornerRadius
    }

    component Entry: MenuItem {
        id: entry
        property string keys
        implicitWidth: Math.max(200, contentItem.implicitWidth + leftPadding + rightPadding)
        implicitHeight: 30
        leftPadding: 12
        rightPadding: 12
        Accessible.name: text
        background: Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: Theme.controlCornerRadius
            color: entry.down ? Theme.subtleFillPressed : (entry.highlighted ? Theme.subtleFillHover : "transparent")
            border.width: entry.visualFocus ? 2 : 0
            border.color: Theme.focusStroke
        }
        indicator: null
        contentItem: RowLayout {
            spacing: 24
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: entry.text
                color: entry.enabled ? Theme.textPrimary : Theme.textDisabled
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                text: entry.keys
                color: entry.enabled ? Theme.textSecondary : Theme.textDisabled
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
        }
    }

    Entry {
        objectName: "textMenuUndo"
        text: Texts.text("Undo")
        keys: Texts.keys(StandardKey.Undo)
        enabled: menu.editable && menu.target.canUndo
        onTriggered: menu.target.undo()
    }
    MenuSeparator {
        contentItem: Separator {}
    }
    Entry {
        objectName: "textMenuCut"
        text: Texts.text("Cut")
        keys: Texts.keys(StandardKey.Cut)
        enabled: menu.editable && menu.hasSelection && !menu.passwordBox
        onTriggered: {
            menu.restoreSelection()
            menu.target.cut()
        }
    }
    Entry {
        objectName: "textMenuCopy"
        text: Texts.text("Copy")
        keys: Texts.keys(StandardKey.Copy)
        enabled: menu.hasSelection && !menu.passwordBox
        onTriggered: {
            menu.restoreSelection()
            menu.target.copy()
        }
    }
    Entry {
        objectName: "textMenuPaste"
        text: Texts.text("Paste")
        keys: Texts.keys(StandardKey.Paste)
        enabled: menu.editable && menu.target.canPaste
        onTriggered: {
            menu.restoreSelection()
            menu.target.paste()
        }
    }
    MenuSeparator {
        contentItem: Separator {}
    }
    Entry {
        objectName: "textMenuSelectAll"
        text: Texts.text("SelectAll")
        keys: Texts.keys(StandardKey.SelectAll)
        enabled: menu.target.length > 0
        onTriggered: menu.target.selectAll()
    }
}
