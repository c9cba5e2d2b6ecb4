// SPDX-License-Identifier: GPL-3.0-or-later
// A borderless button showing a symbol (and an optional text); a subtle fill under the pointer.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Button {
    id: control
    property string glyph
    property int glyphSize: 13
    property string tip
    padding: 6
    topPadding: 2
    bottomPadding: 2
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.text: tip
    ToolTip.delay: 400
    contentItem: GlyphText {
        glyph: control.glyph
        glyphSize: control.glyphSize
        text: control.text
        font: control.font
        color: Theme.textPrimary
        opacity: control.enabled ? 1 : 0.45
    }
    background: Rectangle {
        radius: Theme.controlCornerRadius
        color: control.down ? Theme.subtleFillPressed : (control.hovered ? Theme.subtleFillHover : "transparent")
    }
}
