// SPDX-License-Identifier: GPL-3.0-or-later
// A standard button of the views: the control fill with a thin stroke, an optional symbol
// before the text.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Button {
    id: control
    property string glyph
    property int glyphSize: 13
    padding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: RowLayout {
        spacing: 5
        opacity: control.enabled ? 1 : 0.5
        Glyph {
            visible: control.glyph.length > 0
            key: control.glyph
            size: control.glyphSize
            color: Theme.textPrimary
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            visible: control.text.length > 0
            text: control.text
            font: control.font
            color: Theme.textPrimary
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
        }
    }
    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: control.down ? Theme.subtleFillPressed : (control.hovered ? (Theme.dark ? "#15FFFFFF" : "#F9F9F9") : (Theme.dark ? "#0FFFFFFF" : "#FFFFFF"))
        border.color: Theme.controlStroke
    }
}
