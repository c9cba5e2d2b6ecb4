// SPDX-License-Identifier: GPL-3.0-or-later
// A card with a header line (title) above its rows, as the page's sections show.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property string title
    default property alias rows: body.data
    Layout.fillWidth: true
    implicitHeight: body.implicitHeight + header.implicitHeight + 36
    radius: Theme.overlayCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    border.width: 1
    Text {
        id: header
        textFormat: Text.PlainText
        x: 16
        y: 12
        text: card.title
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
    }
    ColumnLayout {
        id: body
        x: 16
        y: header.y + header.height + 10
        width: card.width - 32
        spacing: 8
    }
}
