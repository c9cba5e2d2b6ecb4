// SPDX-License-Identifier: GPL-3.0-or-later
// A section's title and description, with room on the right for its actions.
import QtQuick
import QtQuick.Layouts
import Lumora.Shell

RowLayout {
    id: header
    property string title
    property string description
    default property alias actions: actionRow.data
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "sectionTitle"
            text: header.title
            color: Theme.textPrimary
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            visible: header.description.length > 0
            text: header.description
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
    }
    RowLayout {
        id: actionRow
        spacing: 6
        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
    }
}
