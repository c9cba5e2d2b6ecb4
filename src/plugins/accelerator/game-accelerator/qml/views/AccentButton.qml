// SPDX-License-Identifier: GPL-3.0-or-later
// A button in the accent colour, for the main action of a row or dialog; an optional symbol
// before the text.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Button {
    id: control
    property string glyph
    property int glyphSize: 11
    padding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: RowLayout {
        spacing: 5
        opacity: control.enabled ? 1 : 0.6
        Glyph {
            visible: control.glyph.length > 0
            key: control.glyph
            size: control.glyphSize
            color: Theme.accentText
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            visible: control.text.length > 0
            text: control.text
            font: control.font
            color: Theme.accentText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: Theme.accent
        opacity: control.enabled ? (control.down ? 0.8 : (control.hovered ? 0.9 : 1)) : 0.4
    }
}
