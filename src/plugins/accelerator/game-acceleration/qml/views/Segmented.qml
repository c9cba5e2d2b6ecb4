// SPDX-License-Identifier: GPL-3.0-or-later
// A strip of two or more tabs on a subtle track; the chosen one raised, with an accent mark.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Rectangle {
    id: segmented
    property var labels: []
    property int currentIndex: 0
    signal picked(int index)
    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6
    radius: Theme.controlCornerRadius
    color: Theme.dark ? "#0FFFFFFF" : "#0A000000"
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: segmented.labels
            delegate: Button {
                id: choice
                required property int index
                required property string modelData
                readonly property bool chosen: index === segmented.currentIndex
                text: modelData
                padding: 12
                topPadding: 4
                bottomPadding: 4
                font.pixelSize: 13
                font.weight: chosen ? Font.DemiBold : Font.Normal
                contentItem: Text {
                    text: choice.text
                    font: choice.font
                    color: choice.chosen ? Theme.textPrimary : Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitWidth: 64
                    implicitHeight: 28
                    radius: Theme.controlCornerRadius
                    color: choice.chosen ? Theme.cardBackground : (choice.hovered ? Theme.subtleFillHover : "transparent")
                    border.color: choice.chosen ? Theme.cardBorder : "transparent"
                    Rectangle {
                        visible: choice.chosen
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 2
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 16
                        height: 3
                        radius: 1.5
                        color: Theme.accent
                    }
                }
                onClicked: segmented.picked(index)
            }
        }
    }
}
