// SPDX-License-Identifier: GPL-3.0-or-later
// One labelled row of a section: the label at the left (wrapped when the row is narrow), its
// control at the right.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

RowLayout {
    id: row
    property string label
    default property alias control: slot.data
    Layout.fillWidth: true
    spacing: 8
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        // The row's full height, its lines centred in it: a layout pass at a narrower width can
        // leave a wrapped label's item taller than its lines, which would then sit at its top.
        Layout.fillHeight: true
        verticalAlignment: Text.AlignVCenter
        text: row.label
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        // A narrow section wraps its labels rather than cutting them.
        wrapMode: Text.WordWrap
    }
    Item {
        id: slot
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
