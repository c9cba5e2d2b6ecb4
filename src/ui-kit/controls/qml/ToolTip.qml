// SPDX-License-Identifier: GPL-3.0-or-later
// The tooltip of every view that imports Lumora.Controls after the standard controls, and the one
// an item's attached ToolTip shows (through the program's controls style, Style/ToolTip.qml): the
// standard look, its text shown as it is (plain text: tooltips repeat names that others wrote).
// TextToolTip is the one in the theme's colours.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.ToolTip {
    id: control
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        wrapMode: Text.Wrap
        color: control.palette.toolTipText
    }
}
