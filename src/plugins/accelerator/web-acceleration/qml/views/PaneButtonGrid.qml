// SPDX-License-Identifier: GPL-3.0-or-later
// Buttons of a settings pane two to a line, as long as every caption reads on at most two lines
// there and a Chinese caption on one (a Chinese word is never broken across lines); otherwise one
// to a line, each caption on a line of its own.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

GridLayout {
    id: grid
    // The buttons' captions, and what each one does (a function each, in the same order).
    property var labels: []
    property var actions: []
    readonly property real halfWidth: (width - columnSpacing) / 2
    readonly property int captionPadding: 8
    readonly property bool paired: {
        for (let i = 0; i < measures.count; ++i) {
            const measure = measures.itemAt(i)
            if (!measure || measure.lineCount > (measure.wide ? 2 : 1))
                return false
        }
        return width > 0
    }
    columns: paired ? 2 : 1
    columnSpacing: 5
    rowSpacing: 5
    Repeater {
        model: grid.labels
        WebButton {
            required property string modelData
            required property int index
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            leftPadding: grid.captionPadding
            rightPadding: grid.captionPadding
            wrap: true
            text: modelData
            onClicked: grid.actions[index]()
        }
    }
    // Each caption laid out at the width of a button two to a line.
    Repeater {
        id: measures
        model: grid.labels
        Text {
            textFormat: Text.PlainText
            required property string modelData
            // A caption with Latin words may wrap between them; a Chinese one keeps to one line.
            readonly property bool wide: !/[\u2e80-\u9fff\uf900-\ufaff]/.test(modelData)
            visible: false
            width: Math.max(1, grid.halfWidth - 2 * grid.captionPadding)
            wrapMode: Text.Wrap
            font.pixelSize: Theme.bodySize
            font.family: Theme.fontFamily
            text: modelData
        }
    }
}
