// SPDX-License-Identifier: GPL-3.0-or-later
// An indeterminate progress ring in the accent colour; it turns only while running and visible.
import QtQuick
import Lumora.Shell

Item {
    id: spinner
    property bool running: true
    property real thickness: Math.max(2, width / 12)
    implicitWidth: 22
    implicitHeight: 22
    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = spinner.thickness
            ctx.lineCap = "round"
            ctx.strokeStyle = Theme.accent
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, Math.min(width, height) / 2 - spinner.thickness, 0, 1.5 * Math.PI)
            ctx.stroke()
        }
        Connections {
            target: Theme
            function onVariantChanged() { arc.requestPaint() }
        }
        RotationAnimator on rotation {
            running: spinner.running && spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
