// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a multi-step task: a numbered circle per step with its name, all in equal cells,
// joined by a thin progress line that fills up to the current step. Steps before the current one
// are complete (primary text), the current one under way (accent), later ones waiting (tertiary);
// a step named in `errorSteps` shows in the critical colour. `dock` puts the names below the
// circles in a row ("Top", the default), above them ("Bottom"), or stacks the steps in a column
// with the circles at the left edge and the names to their right ("Left") or the circles at the
// right edge and the names to their left ("Right"). The steps take no keyboard focus.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: stepper
    property var steps: []      // the step names
    property int currentIndex: 0
    property string dock: "Top"
    // Indexes of steps that failed (set from outside).
    property var errorSteps: []
    readonly property bool vertical: dock === "Left" || dock === "Right"
    readonly property int count: steps.length
    implicitWidth: vertical ? 200 : 480
    implicitHeight: vertical ? Math.max(1, count) * 48 : 52
    activeFocusOnTab: false

    // 0 waiting, 1 under way, 2 complete, 3 error.
    function statusOf(index) {
        if (errorSteps.indexOf(index) >= 0)
            return 3
        return index < currentIndex ? 2 : (index === currentIndex ? 1 : 0)
    }
    function colourOf(status) {
        return status === 3 ? Theme.critical : (status === 2 ? Theme.textPrimary : (status === 1 ? Theme.accent : Theme.textTertiary))
    }

    // The progress line between the centres of the first and the last circle: horizontal 10 from
    // the top (the names below) or the bottom (the names above), vertical 10 from the circles'
    // edge, filling from the first step towards the last.
    Rectangle {
        id: track
        objectName: "stepperProgress"
        readonly property real cell: stepper.count > 0 ? (stepper.vertical ? stepper.height : stepper.width) / stepper.count : 0
        readonly property real length: stepper.count > 1 ? cell * (stepper.count - 1) : 0
        readonly property real fraction: stepper.count > 1 ? Math.max(0, Math.min(1, stepper.currentIndex / (stepper.count - 1))) : 0
        visible: stepper.count > 1
        x: stepper.vertical ? (stepper.dock === "Left" ? 10 : stepper.width - 10 - width) : cell / 2
        y: stepper.vertical ? cell / 2 : (stepper.dock === "Bottom" ? stepper.height - 10 - height : 10)
        width: stepper.vertical ? 4 : length
        height: stepper.vertical ? length : 4
        radius: 2
        color: Theme.textTertiary
        opacity: 0.5
    }
    Rectangle {
        objectName: "stepperProgressFill"
        visible: track.visible
        x: track.x
        y: track.y
        width: stepper.vertical ? track.width : track.length * track.fraction
        height: stepper.vertical ? track.length * track.fraction : track.height
        radius: 2
        color: Theme.accent
        Behavior on width { enabled: !stepper.vertical; NumberAnimation { duration: 200 } }
        Behavior on height { enabled: stepper.vertical; NumberAnimation { duration: 200 } }
    }

    GridLayout {
        anchors.fill: parent
        rows: stepper.vertical ? Math.max(1, stepper.count) : 1
        columns: stepper.vertical ? 1 : Math.max(1, stepper.count)
        rowSpacing: 0
        columnSpacing: 0
        flow: stepper.vertical ? GridLayout.TopToBottom : GridLayout.LeftToRight
        Repeater {
            model: stepper.steps
            delegate: Item {
                id: step
                required property var modelData
                required property int index
                readonly property int status: stepper.statusOf(index)
                readonly property color foreground: stepper.colourOf(status)
                objectName: "step" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 1

                // The circle: 24 high, at least 24 wide, the step's number (from 1) inside.
                Rectangle {
                    id: circle
                    objectName: "stepCircle"
                    width: Math.max(24, number.implicitWidth + 10)
                    height: 24
                    radius: 12
                    color: Theme.controlOnImageFill
                    border.width: 2
                    border.color: step.foreground
                    x: stepper.vertical ? (stepper.dock === "Left" ? 0 : step.width - width) : (step.width - width) / 2
                    y: stepper.vertical ? (step.height - height) / 2
                                        : (stepper.dock === "Bottom" ? step.height - height : 0)
                    Text {
                        id: number
                        objectName: "stepNumber"
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: step.index + 1
                        color: step.foreground
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                Text {
                    objectName: "stepLabel"
                    textFormat: Text.PlainText
                    readonly property real room: stepper.vertical ? step.width - circle.width - 10 : step.width - 20
                    width: Math.min(implicitWidth, Math.max(0, room))
                    x: stepper.vertical ? (stepper.dock === "Left" ? circle.width + 10 : step.width - circle.width - 10 - width)
                                        : (step.width - width) / 2
                    y: stepper.vertical ? (step.height - height) / 2
                                        : (stepper.dock === "Bottom" ? circle.y - 4 - height : circle.height + 4)
                    horizontalAlignment: stepper.vertical ? Text.AlignLeft : Text.AlignHCenter
                    elide: Text.ElideRight
                    text: step.modelData
                    color: step.foreground
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    font.weight: step.status === 1 ? Font.DemiBold : Font.Normal
                }
            }
        }
    }
}
