// SPDX-License-Identifier: GPL-3.0-or-later
// A tooltip in the theme's colours and font, for a caption that is cut or an icon-only button.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

ToolTip {
    id: tip
    delay: 500
    font.family: Theme.fontFamily
    font.pixelSize: Theme.captionSize
    contentItem: Text {
        textFormat: Text.PlainText
        text: tip.text
        font: tip.font
        color: Theme.textPrimary
        wrapMode: Text.Wrap
    }
    background: Rectangle {
        color: Theme.dialogBackground
        border.color: Theme.dialogBorder
        radius: Theme.controlCornerRadius
    }
}
