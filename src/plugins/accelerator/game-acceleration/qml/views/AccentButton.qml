// SPDX-License-Identifier: GPL-3.0-or-later
// A button in the accent colour, for the main action of a row or dialog; an optional symbol
// before the text.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

Button {
    id: control
    property string glyph
    property int glyphSize: 11
    padding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: GlyphText {
        glyph: control.glyph
        glyphSize: control.glyphSize
        text: control.text
        font: control.font
        color: Theme.accentText
        fillText: true
        opacity: control.enabled ? 1 : 0.6
    }
    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: Theme.accent
        opacity: control.enabled ? (control.down ? 0.8 : (control.hovered ? 0.9 : 1)) : 0.4
    }
}
