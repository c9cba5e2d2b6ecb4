// SPDX-License-Identifier: GPL-3.0-or-later
// The search box of every view: a text box (TextField) with the localised "Search" placeholder
// unless the view gives its own, and at its right end the search mark, with a clear button
// before it while the box holds text. The clear button empties the box as an edit of the
// person's (textEdited, then `cleared`) and takes no focus; the mark takes no click.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

TextField {
    id: box
    placeholderText: Texts.text("Search")
    // The text ends a clear gap before the mark's glyph, so that it never seems to run under
    // it; the box's implicit width holds the whole placeholder with that gap. A box held too
    // narrow for that (the smallest window's) lets the text run nearer the mark, where that
    // still shows the placeholder whole. `placeholderWithGap` is the width that shows it whole with
    // the gap: a layout that places the box beside other items can take it from here.
    readonly property real placeholderWithGap: Math.ceil(placeholderMetrics.advanceWidth) + 1 + leftPadding
                                               + searchButtons.width + 8
    rightPadding: searchButtons.width + (width >= placeholderWithGap ? 8 : 2)
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, placeholderWithGap)
    TextMetrics { id: placeholderMetrics; font: box.font; text: box.placeholderText }
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText

    Row {
        id: searchButtons
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 2
        spacing: 0
        TransparentButton {
            objectName: "searchClear"
            visible: box.length > 0 && !box.readOnly
            height: parent.height
            glyph: "cancel"
            glyphSize: 10
            focusPolicy: Qt.NoFocus
            Accessible.name: Texts.text("TextBox_Clear")
            onClicked: box.clearText()
        }
        // The mark: a click on it goes to the box.
        Item {
            objectName: "searchMark"
            width: 28
            height: parent.height
            Icon {
                anchors.centerIn: parent
                width: 14
                height: 14
                key: "search"
                color: Theme.textSecondary
            }
        }
    }
}
