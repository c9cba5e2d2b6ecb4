// SPDX-License-Identifier: GPL-3.0-or-later
// The routing modes of the settings panes as a row of chips, the current one filled with the
// accent. While the mode cannot change (the proxy runs) the other chips fade; the current one keeps
// its full colours, so that it reads as clearly as ever.
import QtQuick
import Lumora.Controls

Flow {
    id: chips
    property var modes: []
    property int current: -1
    signal picked(int index)
    spacing: 4
    Repeater {
        model: chips.modes
        Rectangle {
            id: chip
            objectName: "modeChip"
            required property string modelData
            required property int index
            readonly property bool current: chips.current === index
            width: modeText.implicitWidth + 20
            height: 30
            radius: Theme.controlCornerRadius
            color: current ? Theme.accent : Theme.controlFill
            border.color: current ? Theme.accent : Theme.controlStroke
            opacity: current || chips.enabled ? 1 : 0.5
            Text {
                id: modeText
                textFormat: Text.PlainText
                objectName: "modeText"
                anchors.centerIn: parent
                text: chip.modelData
                color: chip.current ? Theme.accentText : Theme.textPrimary
            }
            TapHandler { onTapped: chips.picked(chip.index) }
        }
    }
}
