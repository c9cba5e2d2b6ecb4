// SPDX-License-Identifier: GPL-3.0-or-later
// A titled card of a host page: a header line and the card's content below it.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property string header
    default property alias content: body.data
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    radius: Theme.overlayCornerRadius
    implicitHeight: column.implicitHeight + 32
    Layout.fillWidth: true

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10
        Text {
            textFormat: Text.PlainText
            visible: card.header.length > 0
            text: card.header
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            font.bold: true
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 6
        }
    }
}
