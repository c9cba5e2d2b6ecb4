// SPDX-License-Identifier: GPL-3.0-or-later
// A button in the accent colour, for the main action of a row or dialog.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

Button {
    id: control
    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.accentText
        opacity: control.enabled ? 1 : 0.6
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 40
        radius: Theme.controlCornerRadius
        color: Theme.accent
        opacity: control.enabled ? (control.down ? 0.8 : (control.hovered ? 0.9 : 1)) : 0.4
    }
}
