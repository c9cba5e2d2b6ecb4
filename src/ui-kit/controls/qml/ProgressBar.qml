// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar of every view that imports Lumora.Controls after the standard controls: a
// 4-pixel track with the accent indicator growing from the start, each change of a determinate
// value eased in over 500 ms; indeterminate, a segment sweeps along the track. `styleClass` picks
// another look, its words separated by spaces:
// - "Material": the thin bar whose indeterminate state is two segments, the first entering from
//   before the start and leaving past the end, the second following in the second half of each
//   2-second cycle;
// - "Circle": the ring, 35 pixels unless sized, whose determinate arc starts at twelve o'clock
//   and sweeps clockwise by the share of the range done (an empty range: no arc), growing to a
//   new value over 500 ms; indeterminate, the arc turns four times in each 3-second cycle while
//   it swells and shrinks twice;
// - "no-transitions" (with "Circle"): the arc takes a new value at once.
// The animations run only while the bar is indeterminate and shown.
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Shapes
import Lumora.Controls

Basic.ProgressBar {
    id: bar
    property string styleClass: ""
    readonly property var classes: styleClass.split(" ")
    readonly property bool circle: classes.indexOf("Circle") >= 0
    readonly property bool material: classes.indexOf("Material") >= 0
    readonly property bool noTransitions: classes.indexOf("no-transitions") >= 0
    readonly property bool animating: indeterminate && visible
    // The share of one animation cycle passed, 0 to 1.
    property real cycle: 0

    // The value at `at` of a line through the points [cue, value], cues rising from 0 to 1.
    function along(points, at) {
        for (let i = 1; i < points.length; ++i) {
            if (at <= points[i][0]) {
                const a = points[i - 1]
                const b = points[i]
                return b[0] > a[0] ? a[1] + (b[1] - a[1]) * (at - a[0]) / (b[0] - a[0]) : b[1]
            }
        }
        return points[points.length - 1][1]
    }

    implicitWidth: circle ? 35 : 200
    implicitHeight: circle ? 35 : 4
    padding: 0

    NumberAnimation on cycle {
        running: bar.animating
        from: 0
        to: 1
        duration: bar.circle ? 3000 : 2000
        loops: Animation.Infinite
    }

    background: Item {}

    contentItem: Item {
        implicitWidth: bar.implicitWidth
        implicitHeight: bar.implicitHeight

        // ---- the bars ----
        Rectangle {
            id: track
            objectName: "progressTrack"
            visible: !bar.circle
            anchors.fill: parent
            radius: bar.material ? Theme.controlCornerRadius : height / 2
            color: bar.material ? Theme.controlStroke : Theme.controlStrongStroke
            opacity: bar.material ? 1 : 0.5
        }
        Item {
            visible: !bar.circle
            anchors.fill: parent
            clip: true
            Rectangle {
                objectName: "progressIndicator"
                visible: !bar.indeterminate
                height: parent.height
                radius: track.radius
                color: bar.enabled ? Theme.accent : Theme.accentDisabled
                width: bar.visualPosition * parent.width
                Behavior on width {
                    enabled: !bar.indeterminate
                    NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
                }
            }
            // Indeterminate: [offset, length] in hundredths of the track at each cue.
            Repeater {
                model: bar.indeterminate ? (bar.material ? 2 : 1) : 0
                delegate: Rectangle {
                    required property int index
                    readonly property var offsets: bar.material
                        ? (index === 0 ? [[0, -10], [0.35, 45], [0.6, 100], [0.9, 100], [1, 100]]
                                       : [[0, 0], [0.5, 0], [0.7, 0], [0.9, 95], [0.95, 100], [1, 100]])
                        : [[0, -40], [1, 100]]
                    readonly property var lengths: bar.material
                        ? (index === 0 ? [[0, 10], [0.35, 60], [0.6, 100], [0.9, 0], [1, 0]]
                                       : [[0, 0], [0.5, 0], [0.7, 70], [0.9, 20], [0.95, 0], [1, 0]])
                        : [[0, 40], [1, 40]]
                    objectName: "progressSegment" + index
                    x: bar.along(offsets, bar.cycle) / 100 * parent.width
                    width: bar.along(lengths, bar.cycle) / 100 * parent.width
                    height: parent.height
                    radius: track.radius
                    color: Theme.accent
                }
            }
        }

        // ---- the ring ----
        Shape {
            id: ring
            objectName: "progressRing"
            visible: bar.circle
            anchors.centerIn: parent
            width: Math.min(parent.width, parent.height)
            height: width
            antialiasing: true
            readonly property real thickness: 4
            readonly property real radius: Math.max(1, width / 2 - thickness / 2)
            // Determinate: from twelve o'clock by the share done.
            property real sweep: bar.visualPosition * 360
            Behavior on sweep {
                enabled: !bar.noTransitions && !bar.indeterminate
                NumberAnimation { duration: 500; easing.type: Easing.OutCubic }
            }
            readonly property real startAngle: bar.indeterminate
                ? bar.along([[0, -720], [0.125, -540], [0.25, -360], [0.325, -180], [0.5, 0], [0.625, 180],
                             [0.75, 360], [0.875, 540], [1, 720]], bar.cycle)
                : -90
            readonly property real sweepAngle: bar.indeterminate
                ? bar.along([[0, 0], [0.125, 50], [0.25, 100], [0.325, 50], [0.5, 5], [0.625, 50], [0.75, 100],
                             [0.875, 50], [1, 0]], bar.cycle)
                : sweep
            ShapePath {
                strokeColor: bar.enabled ? Theme.accent : Theme.accentDisabled
                strokeWidth: ring.thickness
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: ring.width / 2
                    centerY: ring.height / 2
                    radiusX: ring.radius
                    radiusY: ring.radius
                    startAngle: ring.startAngle
                    sweepAngle: ring.sweepAngle
                }
            }
        }
    }
}
