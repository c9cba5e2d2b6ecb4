// SPDX-License-Identifier: GPL-3.0-or-later
// The tool button of every view that imports Lumora.Controls after the standard controls: the
// standard look, its caption shown as it is (plain text). It draws no icon.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.ToolButton {
    id: control
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.visualFocus ? control.palette.highlight : control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
