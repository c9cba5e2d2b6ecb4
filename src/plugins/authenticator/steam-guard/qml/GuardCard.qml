// SPDX-License-Identifier: GPL-3.0-or-later
// A card with an optional header line above its rows, as the Steam guard pages show their parts.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property string title
    default property alias rows: body.data
    Layout.fillWidth: true
    implicitHeight: body.implicitHeight + (title.length > 0 ? header.implicitHeight + 10 : 0) + 28
    radius: Theme.overlayCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    border.width: 1
    Text {
        id: header
        textFormat: Text.PlainText
        visible: card.title.length > 0
        x: 16
        y: 14
        text: card.title
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
    }
    ColumnLayout {
        id: body
        x: 16
        y: card.title.length > 0 ? header.y + header.height + 10 : 14
        width: card.width - 32
        spacing: 8
    }
}
