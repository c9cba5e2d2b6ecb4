// SPDX-License-Identifier: GPL-3.0-or-later
// A row of a result: its label at the left, and at the right a progress ring while `busy`, else
// the value (or the row's own content).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

RowLayout {
    id: row
    property string label
    property string value
    property color valueColor: "#808080"
    property bool busy: false
    property string tip
    default property alias extra: extraRow.data
    Layout.fillWidth: true
    spacing: 12
    Text {
        Layout.preferredWidth: 200
        text: row.label
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        wrapMode: Text.WordWrap
        ToolTip.visible: row.tip.length > 0 && labelHover.hovered
        ToolTip.text: row.tip
        HoverHandler { id: labelHover }
    }
    Item { Layout.fillWidth: true; visible: row.busy || row.value.length === 0 }
    Spinner { visible: row.busy; running: row.busy; implicitWidth: 22; implicitHeight: 22 }
    Text {
        visible: !row.busy && row.value.length > 0
        text: row.value
        color: row.valueColor
        font.pixelSize: Theme.bodySize
        horizontalAlignment: Text.AlignRight
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
    RowLayout { id: extraRow; visible: !row.busy && children.length > 0; spacing: 6 }
}
