// SPDX-License-Identifier: GPL-3.0-or-later
// Two or more choices side by side; the chosen one in the accent colour.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

Row {
    id: segmented
    property var labels: []
    property int currentIndex: 0
    signal picked(int index)
    spacing: 2
    Repeater {
        model: segmented.labels
        delegate: Button {
            id: choice
            required property int index
            required property string modelData
            text: modelData
            contentItem: Text {
                text: choice.text
                font: choice.font
                color: choice.index === segmented.currentIndex ? Theme.accentText : Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                implicitWidth: 80
                implicitHeight: 40
                radius: Theme.controlCornerRadius
                color: choice.index === segmented.currentIndex ? Theme.accent : Theme.cardBackground
                border.color: Theme.controlStroke
            }
            onClicked: segmented.picked(index)
        }
    }
}
