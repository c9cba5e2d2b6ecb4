// SPDX-License-Identifier: GPL-3.0-or-later
// The root of every script screen: hands the theme's colours to the standard controls inside
// (check boxes, radio buttons, text fields, menus), so that they follow light, dark and high
// contrast like the shell's own controls.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

Control {
    palette.window: Theme.windowBackground
    palette.windowText: Theme.textPrimary
    palette.base: Theme.cardBackground
    palette.alternateBase: Theme.paneBackground
    palette.text: Theme.textPrimary
    palette.placeholderText: Theme.textSecondary
    palette.button: Theme.highContrast ? "#3D3D3D" : (Theme.dark ? "#3A3A3A" : "#E5E5E5")
    palette.buttonText: Theme.textPrimary
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.accentText
    palette.mid: Theme.controlStrongStroke
    palette.midlight: Theme.controlStroke
    palette.dark: Theme.textSecondary
    palette.light: Theme.cardBackground
    palette.shadow: Theme.cardBorder
    palette.toolTipBase: Theme.dialogBackground
    palette.toolTipText: Theme.textPrimary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
}
