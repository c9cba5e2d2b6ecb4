// SPDX-License-Identifier: GPL-3.0-or-later
// A row of choices of which one is current (drawn in the accent colour), for section and tab
// switches that follow the theme in both variants.
import QtQuick
import QtQuick.Controls.Basic

Row {
    id: bar
    property var labels: []
    property int currentIndex: 0
    spacing: 2
    Repeater {
        model: bar.labels
        delegate: AccentButton {
            required property string modelData
            required property int index
            text: modelData
            accented: bar.currentIndex === index
            onClicked: bar.currentIndex = index
        }
    }
}
