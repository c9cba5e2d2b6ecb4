// SPDX-License-Identifier: GPL-3.0-or-later
// An expanded settings section of the web-acceleration pages: a header with an icon, a title, an
// optional description and actions at the right, and rows below. Where the actions would leave
// the title too little room for its words (a narrow window), they go below it.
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
    readonly property real innerWidth: Math.max(0, width - 32)
    readonly property real iconRoom: icon.length > 0 ? iconText.implicitWidth + 12 : 0
    readonly property bool hasActions: actionRow.children.length > 0
    // The actions beside the title only while the title keeps room for itself (or 200 pixels).
    readonly property bool stacked: hasActions
                                    && innerWidth - iconRoom - actionRow.implicitWidth - 12 < Math.min(titleText.implicitWidth, 200)
    implicitHeight: body.y + body.implicitHeight + 16
    radius: Theme.overlayCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder

    // Placed by bindings: the wrapping title's height follows its width.
    Item {
        id: header
        x: 16
        y: 16
        width: section.innerWidth
        height: section.stacked ? texts.height + 12 + actionRow.implicitHeight
                                : Math.max(texts.height, section.hasActions ? actionRow.implicitHeight : 0)
        Text {
            id: iconText
            textFormat: Text.PlainText
            visible: section.icon.length > 0
            y: Math.round((texts.height - height) / 2)
            text: section.icon
            color: Theme.accent
            font.pixelSize: 18
        }
        Column {
            id: texts
            x: section.iconRoom
            width: Math.max(0, header.width - x - (section.hasActions && !section.stacked ? actionRow.implicitWidth + 12 : 0))
            y: section.stacked ? 0 : Math.round((header.height - height) / 2)
            spacing: 2
            Text {
                id: titleText
                textFormat: Text.PlainText
                objectName: "sectionTitle"
                width: parent.width
                text: section.title
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize + 1
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                visible: section.description.length > 0
                text: section.description
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.WordWrap
            }
        }
        RowLayout {
            id: actionRow
            x: header.width - width
            y: section.stacked ? texts.height + 12 : Math.round((header.height - height) / 2)
            spacing: 8
        }
    }
    Rectangle {
        id: rule
        x: 16
        y: header.y + header.height + 12
        width: section.innerWidth
        height: 1
        color: Theme.cardBorder
    }
    ColumnLayout {
        id: body
        x: 16
        y: rule.y + rule.height + 12
        width: section.innerWidth
        spacing: 10
    }
}
