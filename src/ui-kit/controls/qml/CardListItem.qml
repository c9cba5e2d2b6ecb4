// SPDX-License-Identifier: GPL-3.0-or-later
// One card of a CardList: at least 65 high with 15 pixels inside, a fill that deepens under the
// pointer, `label` with an optional `prompt` below it (small, in the secondary colour, wrapped)
// on the left, and the card's controls (its children, side by side) on the right, at least 260
// wide. With `controlBelow` (a multi-line box), or on a card narrower than 500, the controls go
// below the texts, across the card.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property string label
    property string prompt
    property bool controlBelow: false
    readonly property bool stacked: controlBelow || width < 500
    default property alias controls: controlHost.data

    Layout.fillWidth: true
    implicitWidth: 480
    implicitHeight: Math.max(65, grid.implicitHeight + 30)
    radius: Theme.controlCornerRadius
    color: hover.hovered ? Theme.cardBackgroundSecondary : Theme.cardBackground
    border.width: 1
    border.color: Theme.cardBorder
    HoverHandler { id: hover }

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: 15
        columns: 2
        columnSpacing: 20
        rowSpacing: 8
        ColumnLayout {
            objectName: "cardTexts"
            visible: card.label.length > 0 || card.prompt.length > 0
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.alignment: Qt.AlignVCenter
            Layout.columnSpan: card.stacked ? 2 : 1
            spacing: 2
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.label
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.prompt
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
            }
        }
        RowLayout {
            id: controlHost
            objectName: "cardControls"
            spacing: 8
            Layout.row: card.stacked ? 1 : 0
            Layout.column: card.stacked ? 0 : 1
            Layout.columnSpan: card.stacked ? 2 : 1
            Layout.fillWidth: card.stacked
            Layout.preferredWidth: card.stacked ? -1 : Math.max(260, implicitWidth)
            Layout.alignment: Qt.AlignVCenter | (card.stacked ? Qt.AlignLeft : Qt.AlignRight)
        }
    }
}
