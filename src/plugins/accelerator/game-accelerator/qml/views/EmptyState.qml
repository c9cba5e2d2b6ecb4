// SPDX-License-Identifier: GPL-3.0-or-later
// A card with a title, a description and the actions given as children, centred.
import QtQuick
import QtQuick.Layouts
import Lumora.Shell

Rectangle {
    id: card
    property string title
    property string description
    default property alias actions: body.data
    implicitHeight: column.implicitHeight + 56
    radius: Theme.controlCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 28
        width: Math.min(parent.width - 48, 560)
        spacing: 10
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            color: Theme.textPrimary
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Text {
            width: Math.min(parent.width, 420)
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: card.description
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
        }
        Column {
            id: body
            width: parent.width
            spacing: 8
            topPadding: 4
        }
    }
}
