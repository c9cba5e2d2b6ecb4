// SPDX-License-Identifier: GPL-3.0-or-later
// A push button of the web-acceleration pages on the shell's theme; `accent` fills it with the
// accent colour.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Button {
    id: button
    property bool accent: false
    // Up to three lines for a long label (buttons side by side in a narrow pane), else one, cut
    // short.
    property bool wrap: false
    hoverEnabled: true
    padding: 8
    leftPadding: 14
    rightPadding: 14
    font.pixelSize: Theme.bodySize
    font.family: Theme.fontFamily
    contentItem: Text {
        id: caption
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        color: button.accent ? Theme.accentText : Theme.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: button.wrap ? Text.Wrap : Text.NoWrap
        maximumLineCount: button.wrap ? 3 : 1
        opacity: button.enabled ? 1 : 0.5
        LoneCharacterGuard { target: caption }
    }
    background: Rectangle {
        implicitHeight: 32
        radius: Theme.controlCornerRadius
        color: button.accent ? (button.down ? Qt.darker(Theme.accent, 1.15) : button.hovered ? Qt.lighter(Theme.accent, 1.1)
                                                                                           : Theme.accent)
                             : (button.down ? Theme.subtleFillPressed : button.hovered ? Theme.subtleFillHover
                                                                                       : Theme.controlFill)
        border.color: button.accent ? "transparent" : Theme.controlStroke
        opacity: button.enabled ? 1 : 0.6
    }
}
