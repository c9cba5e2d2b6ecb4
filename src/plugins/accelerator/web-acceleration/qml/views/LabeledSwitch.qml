// SPDX-License-Identifier: GPL-3.0-or-later
// A settings row: a label (with an optional description) and a toggle switch that asks its
// owner to flip the value (`toggled`). Placed by bindings, as ValueRow is: the wrapping label's
// height follows its width, which a row layout kept from the first, narrow layout.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: row
    property string label
    property string description
    property bool checked
    signal toggled()
    implicitWidth: Math.max(labelText.implicitWidth, descriptionText.visible ? descriptionText.implicitWidth : 0) + 12
                   + toggle.implicitWidth
    implicitHeight: Math.max(texts.implicitHeight, toggle.implicitHeight)

    Column {
        id: texts
        width: Math.max(0, row.width - toggle.width - 12)
        y: Math.round((row.height - height) / 2)
        spacing: 2
        Text {
            id: labelText
            textFormat: Text.PlainText
            width: parent.width
            text: row.label
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
            wrapMode: Text.WordWrap
        }
        Text {
            id: descriptionText
            textFormat: Text.PlainText
            width: parent.width
            visible: row.description.length > 0
            text: row.description
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
        }
    }
    ToggleSwitch {
        id: toggle
        x: row.width - width
        y: Math.round((row.height - height) / 2)
        checked: row.checked
        onToggleRequested: row.toggled()
    }
}
