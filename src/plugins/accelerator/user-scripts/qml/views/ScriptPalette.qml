// SPDX-License-Identifier: GPL-3.0-or-later
// The root of every script screen: hands the theme's colours to the standard controls inside
// (check boxes, radio buttons, text fields, menus), so that they follow light, dark and high
// contrast like the shell's own controls.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Control {
    Component.onCompleted: Theme.applyPalette(this)
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
}
