// SPDX-License-Identifier: GPL-3.0-or-later
// The page's main action: a button in the theme's accent colour.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

Button {
    id: button
    implicitHeight: 34
    leftPadding: 18
    rightPadding: 18
    opacity: enabled ? 1 : 0.5
    contentItem: Text {
        text: button.text
        color: Theme.accentText
        font.pixelSize: Theme.bodySize
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.controlCornerRadius
        color: button.down ? Qt.darker(Theme.accent, 1.15) : (button.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent)
        border.width: Theme.highContrast ? 1 : 0
        border.color: Theme.focusStroke
    }
}
