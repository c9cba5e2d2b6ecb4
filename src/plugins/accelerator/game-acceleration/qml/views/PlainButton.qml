// SPDX-License-Identifier: GPL-3.0-or-later
// A standard button of the views: the control fill with a thin stroke, an optional symbol
// before the text. Held narrower than its text, the text wraps onto `lines` lines and is cut
// past them; a cut text shows whole in a tool tip.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Button {
    id: control
    property string glyph
    property int glyphSize: 13
    property int lines: 1
    padding: 9
    topPadding: 4
    bottomPadding: 4
    ToolTip.visible: hovered && contentItem.truncated
    ToolTip.text: text
    ToolTip.delay: 400
    contentItem: GlyphText {
        glyph: control.glyph
        glyphSize: control.glyphSize
        text: control.text
        font: control.font
        color: Theme.textPrimary
        fillText: true
        lines: control.lines
        opacity: control.enabled ? 1 : 0.5
    }
    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: control.down ? Theme.subtleFillPressed : (control.hovered ? (Theme.dark ? "#15FFFFFF" : "#F9F9F9") : (Theme.dark ? "#0FFFFFFF" : "#FFFFFF"))
        border.color: Theme.controlStroke
    }
}
