// SPDX-License-Identifier: GPL-3.0-or-later
// The button of every view that imports Lumora.Controls after the standard controls: the
// standard button's look, its caption shown as it is (plain text: captions can come from other
// people, and markup in them is read as its characters). It draws no icon: the accent and
// transparent buttons carry one. A button that cannot be pressed shows its caption in the
// theme's colour of disabled text.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.Button {
    id: control
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        // A button that cannot be pressed reads so, whatever colour its caption was given.
        color: !control.enabled ? Theme.textDisabled
               : control.checked || control.highlighted ? control.palette.brightText
               : control.flat && !control.down ? (control.visualFocus ? control.palette.highlight : control.palette.windowText)
                                              : control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
