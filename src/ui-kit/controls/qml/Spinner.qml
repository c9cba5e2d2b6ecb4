// SPDX-License-Identifier: GPL-3.0-or-later
// The progress ring: an indeterminate turning arc in the accent colour (or `color`). It turns
// only while running and visible.
import QtQuick
import QtQuick.Shapes
import Lumora.Controls

Item {
    id: spinner
    property bool running: true
    property color color: Theme.accent
    property real thickness: Math.max(1.6, width / 12)
    implicitWidth: 22
    implicitHeight: 22
    Accessible.role: Accessible.ProgressBar
    Shape {
        anchors.fill: parent
        antialiasing: true
        RotationAnimator on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.thickness
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: Math.max(1, Math.min(spinner.width, spinner.height) / 2 - spinner.thickness)
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }
    }
}
