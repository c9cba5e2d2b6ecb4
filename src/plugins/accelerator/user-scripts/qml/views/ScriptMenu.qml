// SPDX-License-Identifier: GPL-3.0-or-later
// A drop-down menu of the script screens, drawn with the theme's dialog colours.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Menu {
    id: menu
    padding: 4
    background: Rectangle {
        implicitWidth: 220
        radius: Theme.overlayCornerRadius
        color: Theme.dialogBackground
        border.width: 1
        border.color: Theme.dialogBorder
    }
}
