// SPDX-License-Identifier: GPL-3.0-or-later
// A card with an optional symbol tile, a title, a description and the actions given as
// children, centred.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property string title
    property string description
    property int verticalPadding: 28
    property bool showIcon: false
    default property alias actions: body.data
    StateColors { id: colors }
    implicitHeight: column.implicitHeight + 2 * verticalPadding
    radius: Theme.controlCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: card.verticalPadding
        width: Math.min(parent.width - 48, 760)
        spacing: 10
        Rectangle {
            visible: card.showIcon
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52
            height: 52
            radius: 14
            color: colors.subtleFill
            Icon {
                anchors.centerIn: parent
                key: "speed"
                implicitWidth: 24
                implicitHeight: 24
                color: Theme.accent
            }
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            color: Theme.textPrimary
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        Text {
            textFormat: Text.PlainText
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
