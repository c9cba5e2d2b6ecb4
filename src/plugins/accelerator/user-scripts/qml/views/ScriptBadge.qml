// SPDX-License-Identifier: GPL-3.0-or-later
// A small rounded label: the default look, "success", "accent" (its own light and dark colours)
// or "update" (the caution colours).
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Rectangle {
    id: badge
    property string text
    property string kind: ""
    readonly property var fills: ({
        "": Theme.highContrast ? "#000000" : (Theme.dark ? "#15FFFFFF" : "#0F000000"),
        "success": Theme.severityBackgrounds[1],
        "accent": Theme.highContrast ? "#000000" : (Theme.dark ? "#FF163C5C" : "#FFDEEEFF"),
        "update": Theme.severityBackgrounds[2]
    })
    readonly property var inks: ({
        "": Theme.textSecondary,
        "success": Theme.severityIcons[1],
        "accent": Theme.highContrast ? "#1AEBFF" : (Theme.dark ? "#FFB7DDFF" : "#FF174B73"),
        "update": Theme.severityIcons[2]
    })
    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 4
    radius: 9
    color: fills[kind] !== undefined ? fills[kind] : fills[""]
    border.width: Theme.highContrast ? 1 : 0
    border.color: Theme.textSecondary
    Label {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: badge.text
        color: badge.inks[badge.kind] !== undefined ? badge.inks[badge.kind] : badge.inks[""]
        font.pixelSize: Theme.captionSize
    }
}
