// SPDX-License-Identifier: GPL-3.0-or-later
// A row of a result: its label at the left, and at the right a progress ring while `busy`, else
// the value (or the row's own content). The parts are placed by bindings, not by a row layout:
// a wrapping text's height follows its width, and a layout that first met the row narrow (a page
// sized after it was made) kept that tall height and drew the label a line or more too low.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: row
    property string label
    property string value
    property color valueColor: "#808080"
    property bool busy: false
    property string tip
    // Where a long value may break, when it must: after each of these characters only (":" for an
    // IPv6 address), never inside the groups between them.
    property string breakAfter
    default property alias extra: extraRow.data
    readonly property bool valueShown: !busy && value.length > 0
    readonly property bool extraShown: !busy && extraRow.children.length > 0
    // The label's column: 200 pixels, less where the row is too narrow to give the value half; less
    // again, down to the label's own width, where that keeps the value on one line.
    readonly property real halfWidth: Math.max(0, Math.min(200, (width - 12) / 2))
    // The value's one-line width comes from its metrics, not from its wrapping text, whose width
    // follows from the label's: the two would wait on each other.
    readonly property real labelWidth: Math.min(halfWidth, Math.max(width - 12 - valueMetrics.advanceWidth,
                                                                    Math.min(labelText.implicitWidth, halfWidth)))
    Layout.fillWidth: true
    implicitWidth: 212 + Math.max(valueMetrics.advanceWidth, busy ? 22 : 0) + (extraShown ? extraRow.implicitWidth + 6 : 0)

    TextMetrics {
        id: valueMetrics
        font: valueText.font
        text: valueText.text
    }
    implicitHeight: Math.max(labelText.implicitHeight, busy ? 22 : 0, valueShown ? valueText.implicitHeight : 0,
                             extraShown ? extraRow.implicitHeight : 0)

    Text {
        id: labelText
        textFormat: Text.PlainText
        width: row.labelWidth
        y: Math.round((row.height - height) / 2)
        text: row.label
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        wrapMode: Text.WordWrap
        ToolTip.visible: row.tip.length > 0 && labelHover.hovered
        ToolTip.text: row.tip
        HoverHandler { id: labelHover }
    }
    Spinner {
        visible: row.busy
        running: row.busy
        width: 22
        height: 22
        x: row.width - width
        y: Math.round((row.height - height) / 2)
    }
    Text {
        id: valueText
        textFormat: Text.PlainText
        objectName: "rowValue"
        visible: row.valueShown
        x: row.labelWidth + 12
        width: Math.max(0, row.width - x - (row.extraShown ? extraRow.width + 6 : 0))
        y: Math.round((row.height - height) / 2)
        text: row.breakAfter.length > 0 ? row.value.split(row.breakAfter).join(row.breakAfter + "\u200B") : row.value
        color: row.valueColor
        font.pixelSize: Theme.bodySize
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
    }
    Row {
        id: extraRow
        visible: row.extraShown
        x: row.width - width
        y: Math.round((row.height - height) / 2)
        spacing: 6
    }
}
