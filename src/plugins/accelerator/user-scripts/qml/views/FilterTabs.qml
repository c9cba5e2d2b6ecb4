// SPDX-License-Identifier: GPL-3.0-or-later
// The filter tabs of the script pages: flat labels, the selected one underlined in the accent.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

TabBar {
    id: bar
    property var labels: []
    background: Item {}
    Repeater {
        model: bar.labels
        TabButton {
            id: tab
            required property string modelData
            text: modelData
            width: implicitWidth + 16
            contentItem: Text {
                textFormat: Text.PlainText
                text: tab.text
                font.pixelSize: Theme.bodySize
                color: tab.checked ? Theme.textPrimary : Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                color: tab.hovered ? Theme.subtleFillHover : "transparent"
                Rectangle {
                    visible: tab.checked
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 16; height: 3; radius: 1.5
                    color: Theme.accent
                }
            }
        }
    }
}
