// SPDX-License-Identifier: GPL-3.0-or-later
// A settings row: a label (with an optional description) and a toggle switch that asks its
// owner to flip the value (`toggled`).
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

RowLayout {
    id: row
    property string label
    property string description
    property bool checked
    signal toggled()
    spacing: 12
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: row.label
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            visible: row.description.length > 0
            text: row.description
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
        }
    }
    ToggleSwitch {
        checked: row.checked
        onToggleRequested: row.toggled()
    }
}
