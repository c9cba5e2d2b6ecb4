// SPDX-License-Identifier: GPL-3.0-or-later
// The list item of every view that imports Lumora.Controls after the standard controls (and of
// the shared combo box's list): the standard look, its text shown as it is (plain text: list
// items name what others wrote). It draws no icon.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.ItemDelegate {
    id: control
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.highlighted ? control.palette.highlightedText : control.palette.text
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
