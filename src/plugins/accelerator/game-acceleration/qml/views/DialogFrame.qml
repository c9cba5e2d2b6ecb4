// SPDX-License-Identifier: GPL-3.0-or-later
// A task dialog over the page: smoke, a card with the title, the content given as children and
// a row of buttons (buttons).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Rectangle {
    id: frame
    property string title
    property int dialogWidth: 560
    property int dialogHeight: -1
    default property alias content: body.data
    property alias buttons: buttonRow.data
    color: Theme.smokeFill
    // Swallow clicks meant for the page below.
    MouseArea { anchors.fill: parent }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(frame.dialogWidth, frame.width - 48)
        height: frame.dialogHeight > 0 ? Math.min(frame.dialogHeight, frame.height - 48)
                                       : Math.min(column.implicitHeight, frame.height - 48)
        radius: Theme.overlayCornerRadius
        color: Theme.dialogBackground
        border.color: Theme.dialogBorder
        clip: true
        ColumnLayout {
            id: column
            // Inside the border, so that the footer does not cover it.
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0
            Text {
                Layout.fillWidth: true
                Layout.margins: 24
                Layout.bottomMargin: 12
                text: frame.title
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                Layout.bottomMargin: 16
                spacing: 10
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: buttonRow.implicitHeight + 32
                radius: Theme.overlayCornerRadius - 1
                color: Theme.dialogFooterBackground
                // Square at the top, round at the bottom like the card.
                Rectangle {
                    width: parent.width
                    height: parent.radius
                    color: parent.color
                }
                RowLayout {
                    id: buttonRow
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                }
            }
        }
    }
}
