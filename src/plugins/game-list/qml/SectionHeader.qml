// SPDX-License-Identifier: GPL-3.0-or-later
// A section's title, its subtitle (the plugin's author line, in the accent colour) and its
// description, with room on the right for its actions. `cornerReserve` is
// the top-right corner that something above the page covers (the library frame's floating tab
// strip): the header keeps that corner free, and its actions move to a line of their own below
// the corner when the title and the actions do not both fit beside it. The actions never run past
// the header's right edge: when even their own line is too narrow, those that may shrink
// (`Layout.fillWidth` with a smaller `Layout.minimumWidth`) give way.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: header
    property string title
    property string subtitle
    property string description
    property size cornerReserve: Qt.size(0, 0)
    default property alias actions: actionRow.data
    readonly property real spacing: 12
    // The least room the title and the description keep beside the actions before they move down.
    readonly property real titleRoom: Math.min(Math.max(titleText.implicitWidth, subtitleText.visible ? subtitleText.implicitWidth : 0,
                                                        descriptionText.visible ? descriptionText.implicitWidth : 0), 240)
    readonly property real cornerWidth: cornerReserve.width > 0 ? cornerReserve.width + spacing : 0
    readonly property bool actionsBelow: actionRow.implicitWidth > 0
                                         && width < titleRoom + spacing + actionRow.implicitWidth + cornerWidth
    readonly property real topHeight: Math.max(titleBlock.implicitHeight, cornerReserve.height,
                                               actionsBelow ? 0 : actionRow.implicitHeight)
    implicitWidth: titleRoom + spacing + actionRow.implicitWidth + cornerWidth
    implicitHeight: topHeight + (actionsBelow ? spacing + actionRow.implicitHeight : 0)

    ColumnLayout {
        id: titleBlock
        x: 0
        width: Math.max(0, header.width - header.cornerWidth
                               - (header.actionsBelow || actionRow.implicitWidth === 0 ? 0 : actionRow.implicitWidth + header.spacing))
        spacing: 2
        Text {
            id: titleText
            objectName: "sectionTitle"
            text: header.title
            color: Theme.textPrimary
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        Text {
            id: subtitleText
            objectName: "sectionSubtitle"
            visible: header.subtitle.length > 0
            text: header.subtitle
            color: Theme.accent
            font.italic: true
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }
        Text {
            id: descriptionText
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
        objectName: "sectionActions"
        spacing: 6
        width: Math.min(implicitWidth, header.width)
        height: implicitHeight
        x: header.width - width - (header.actionsBelow ? 0 : header.cornerWidth)
        y: header.actionsBelow ? header.topHeight + header.spacing : (header.topHeight - height) / 2
    }
}
