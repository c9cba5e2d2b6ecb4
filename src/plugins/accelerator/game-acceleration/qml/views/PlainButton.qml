// SPDX-License-Identifier: GPL-3.0-or-later
// A standard button of the views: the control fill with a thin stroke, an optional symbol
// before the text.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Button {
    id: control
    property string glyph
    property int glyphSize: 13
    padding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: GlyphText {
        glyph: control.glyph
        glyphSize: control.glyphSize
        text: control.text
        font: control.font
        color: Theme.textPrimary
        fillText: true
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
