// SPDX-License-Identifier: GPL-3.0-or-later
// An expanded settings section of the web-acceleration pages: a header with an icon, a title, an
// optional description and actions at the right, and rows below.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: section
    property string icon
    property string title
    property string description
    default property alias rows: body.data
    property alias actions: actionRow.data
    implicitHeight: layout.implicitHeight + 32
    radius: Theme.overlayCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder

    ColumnLayout {
        id: layout
        x: 16
        y: 16
        width: section.width - 32
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            Text { text: section.icon; color: Theme.accent; font.pixelSize: 18; visible: section.icon.length > 0 }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: section.title
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize + 1
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    visible: section.description.length > 0
                    text: section.description
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    wrapMode: Text.WordWrap
                }
            }
            RowLayout { id: actionRow; spacing: 8 }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.cardBorder }
        ColumnLayout { id: body; Layout.fillWidth: true; spacing: 10 }
    }
}
