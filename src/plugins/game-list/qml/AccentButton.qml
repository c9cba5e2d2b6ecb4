// SPDX-License-Identifier: GPL-3.0-or-later
// A button in the accent colour (the page's main action, or the chosen entry of a switch); with
// `accented` false it is a plain button of the theme.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

Button {
    id: button
    property bool accented: true
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.accented ? Theme.accentText : Theme.textPrimary
        opacity: button.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 40
        radius: Theme.controlCornerRadius
        opacity: button.enabled ? 1 : 0.5
        color: button.accented ? (button.down ? Qt.darker(Theme.accent, 1.2) : (button.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent))
                               : (button.down ? Theme.subtleFillPressed : (button.hovered ? Theme.subtleFillHover : Theme.controlFill))
        border.color: button.accented ? "transparent" : Theme.controlStroke
    }
}
