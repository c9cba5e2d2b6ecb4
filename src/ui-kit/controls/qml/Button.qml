// SPDX-License-Identifier: GPL-3.0-or-later
// The button of every view that imports Lumora.Controls after the standard controls: the
// standard button's look, its caption shown as it is (plain text: captions can come from other
// people, and markup in them is read as its characters). It draws no icon: the accent and
// transparent buttons carry one.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.Button {
    id: control
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.checked || control.highlighted ? control.palette.brightText
               : control.flat && !control.down ? (control.visualFocus ? control.palette.highlight : control.palette.windowText)
                                              : control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
