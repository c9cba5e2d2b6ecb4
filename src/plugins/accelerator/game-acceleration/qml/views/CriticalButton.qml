// SPDX-License-Identifier: GPL-3.0-or-later
// A stop button: critical text and border on the critical background; filled, with white text,
// under the pointer. An optional symbol before the text.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Button {
    id: control
    property string glyph
    property int glyphSize: 12
    readonly property bool lit: hovered && enabled
    font.pixelSize: 12
    font.weight: Font.DemiBold
    padding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: GlyphText {
        glyph: control.glyph
        glyphSize: control.glyphSize
        text: control.text
        font: control.font
        color: control.lit ? "#FFFFFF" : Theme.critical
        // Disabled: the faded fill and border tell it; the caption stays readable over them.
        opacity: control.enabled ? 1 : 0.8
    }
    background: Rectangle {
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: control.lit ? Theme.critical : Theme.severityBackgrounds[3]
        border.color: Theme.critical
        opacity: control.enabled ? 1 : 0.55
    }
}
