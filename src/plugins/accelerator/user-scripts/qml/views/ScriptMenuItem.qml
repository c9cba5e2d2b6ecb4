// SPDX-License-Identifier: GPL-3.0-or-later
// An item of a script menu; `critical` draws it in the error colour (deleting).
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

MenuItem {
    id: item
    property bool critical: false
    implicitHeight: 32
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 8
        text: item.text
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Theme.bodySize
        color: item.critical ? Theme.severityIcons[3] : Theme.textPrimary
        opacity: item.enabled ? 1 : 0.45
    }
    background: Rectangle {
        radius: Theme.controlCornerRadius
        color: item.highlighted ? Theme.subtleFillHover : "transparent"
        border.width: item.highlighted && Theme.highContrast ? 1 : 0
        border.color: Theme.subtleOutline
    }
}
