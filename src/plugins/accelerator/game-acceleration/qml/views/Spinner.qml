// SPDX-License-Identifier: GPL-3.0-or-later
// A small turning ring while something is under way.
import QtQuick
import QtQuick.Shapes
import Lumora.Shell

Item {
    id: spinner
    property color color: Theme.accent
    property bool running: visible
    implicitWidth: 12
    implicitHeight: 12
    Shape {
        anchors.fill: parent
        antialiasing: true
        RotationAnimation on rotation {
            running: spinner.running
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: 1.6
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1
                radiusY: spinner.height / 2 - 1
                startAngle: 0
                sweepAngle: 270
            }
        }
    }
}
