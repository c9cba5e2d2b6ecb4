// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of a multi-step task: a numbered circle per step joined by lines, done steps ticked
// in the accent colour, the current one outlined, the ones to come muted; the step names below.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: stepper
    property var steps: []      // the step names
    property int currentIndex: 0
    implicitWidth: 480
    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: stepper.steps
            delegate: Item {
                id: step
                required property var modelData
                required property int index
                readonly property bool done: index < stepper.currentIndex
                readonly property bool current: index === stepper.currentIndex
                Layout.fillWidth: true
                Layout.fillHeight: true
                // The line to the previous step.
                Rectangle {
                    visible: step.index > 0
                    anchors.right: circle.left
                    anchors.left: parent.left
                    anchors.verticalCenter: circle.verticalCenter
                    height: 2
                    color: step.done || step.current ? Theme.accent : Theme.controlStrongStroke
                }
                Rectangle {
                    visible: step.index < stepper.steps.length - 1
                    anchors.left: circle.right
                    anchors.right: parent.right
                    anchors.verticalCenter: circle.verticalCenter
                    height: 2
                    color: step.done ? Theme.accent : Theme.controlStrongStroke
                }
                Rectangle {
                    id: circle
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    width: 28
                    height: 28
                    radius: 14
                    color: step.done ? Theme.accent : Theme.cardBackground
                    border.width: 2
                    border.color: step.done || step.current ? Theme.accent : Theme.controlStrongStroke
                    Icon {
                        anchors.centerIn: parent
                        visible: step.done
                        implicitWidth: 16
                        implicitHeight: 16
                        key: "check"
                        color: Theme.accentText
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: !step.done
                        text: step.index + 1
                        color: step.current ? Theme.accent : Theme.textSecondary
                        font.weight: Font.DemiBold
                    }
                }
                Label {
                    anchors.top: circle.bottom
                    anchors.topMargin: 6
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: step.modelData
                    color: step.current ? Theme.textPrimary : Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    font.weight: step.current ? Font.DemiBold : Font.Normal
                }
            }
        }
    }
}
