// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic chart: the last minute of upload and download rates as two smoothed, filled
// series over a grid with rate and time labels, the two totals above, and the read-out of the
// sample under the pointer. It tells its feed when it is on screen (`presented`), so nothing is
// polled while it is hidden.
import QtQuick
import Lumora.Controls

Item {
    id: chart
    property var model
    readonly property color uploadColor: "#18A9DB"
    readonly property color downloadColor: "#9B78ED"
    readonly property color textColor: Theme.dark ? "#BAC7DA" : "#526175"
    readonly property color gridColor: Theme.dark ? "#16C2D3E8" : "#14526175"
    readonly property color surfaceColor: Theme.dark ? "#202733" : "#FFFFFF"
    readonly property real plotX: 76
    readonly property real plotY: 44
    readonly property real plotW: Math.max(1, width - 92)
    readonly property real plotH: Math.max(1, height - 72)
    property var hover: ({})
    implicitHeight: 260
    clip: true

    Binding {
        target: chart.model
        property: "presented"
        value: chart.visible && chart.width >= 120 && chart.height >= 80
        when: !!chart.model
    }

    readonly property int revision: model ? model.revision : 0
    onRevisionChanged: { canvas.requestPaint(); chart.hover = ({}) }
    onWidthChanged: canvas.requestPaint()
    onHeightChanged: canvas.requestPaint()
    Connections {
        target: Theme
        function onVariantChanged() { canvas.requestPaint() }
    }

    Row {
        x: 12
        y: 8
        spacing: 24
        Row {
            spacing: 8
            Rectangle { width: 7; height: 7; radius: 3.5; color: chart.uploadColor; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; objectName: "uploadTotal"; text: chart.model ? chart.model.uploadTotal : ""; color: chart.uploadColor; font.pixelSize: 12 }
        }
        Row {
            spacing: 8
            Rectangle { width: 7; height: 7; radius: 3.5; color: chart.downloadColor; anchors.verticalCenter: parent.verticalCenter }
            Text { textFormat: Text.PlainText; text: chart.model ? chart.model.downloadTotal : ""; color: chart.downloadColor; font.pixelSize: 12 }
        }
    }

    Repeater {
        model: chart.model ? chart.model.rateLabels : []
        Text {
            textFormat: Text.PlainText
            required property string modelData
            required property int index
            text: modelData
            color: chart.textColor
            font.pixelSize: 11
            x: Math.max(4, chart.plotX - width - 10)
            y: chart.plotY + chart.plotH - index * 0.25 * chart.plotH - height / 2
        }
    }
    Repeater {
        model: chart.model ? chart.model.timeLabels : []
        Text {
            textFormat: Text.PlainText
            required property string modelData
            required property int index
            visible: chart.plotW >= 300 || index % 2 === 0
            text: modelData
            color: chart.textColor
            font.pixelSize: 11
            x: Math.min(Math.max(chart.plotX, chart.plotX + index * 0.25 * chart.plotW - width / 2),
                        Math.max(chart.plotX, chart.plotX + chart.plotW - width))
            y: chart.plotY + chart.plotH + 10
        }
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            if (chart.width < 120 || chart.height < 80)
                return
            var X = chart.plotX, Y = chart.plotY, W = chart.plotW, H = chart.plotH
            ctx.lineWidth = 1
            ctx.strokeStyle = chart.gridColor
            for (var i = 0; i < 5; ++i) {
                var gy = Math.round(Y + H - i * 0.25 * H) + 0.5
                ctx.beginPath(); ctx.moveTo(X, gy); ctx.lineTo(X + W, gy); ctx.stroke()
                if (W < 300 && i % 2 === 1)
                    continue
                var gx = Math.round(X + i * 0.25 * W) + 0.5
                ctx.beginPath(); ctx.moveTo(gx, Y); ctx.lineTo(gx, Y + H); ctx.stroke()
            }
            if (!chart.model)
                return
            ctx.save()
            ctx.beginPath(); ctx.rect(X, Y - 2, W, H + 4); ctx.clip()
            var series = [[chart.model.uploadCurve, chart.uploadColor], [chart.model.downloadCurve, chart.downloadColor]]
            for (var s = 0; s < 2; ++s) {
                var pts = series[s][0]
                if (pts.length === 0)
                    continue
                var color = series[s][1]
                if (pts.length === 1) {
                    ctx.fillStyle = color
                    ctx.beginPath()
                    ctx.arc(X + pts[0].x * W, Y + H - pts[0].y * H, 3, 0, 2 * Math.PI)
                    ctx.fill()
                    continue
                }
                ctx.beginPath()
                ctx.moveTo(X + pts[0].x * W, Y + H)
                for (var k = 0; k < pts.length; ++k)
                    ctx.lineTo(X + pts[k].x * W, Y + H - pts[k].y * H)
                ctx.lineTo(X + pts[pts.length - 1].x * W, Y + H)
                ctx.closePath()
                ctx.fillStyle = Qt.rgba(color.r, color.g, color.b, 0.09)
                ctx.fill()
                ctx.beginPath()
                ctx.lineWidth = 2.25
                ctx.lineCap = "round"
                ctx.strokeStyle = color
                ctx.moveTo(X + pts[0].x * W, Y + H - pts[0].y * H)
                for (var m = 1; m < pts.length; ++m)
                    ctx.lineTo(X + pts[m].x * W, Y + H - pts[m].y * H)
                ctx.stroke()
            }
            ctx.restore()
        }
    }

    // The read-out of the hovered sample.
    Item {
        id: readout
        visible: chart.hover.index !== undefined
        anchors.fill: parent
        readonly property real sx: chart.plotX + (chart.hover.x || 0) * chart.plotW
        Rectangle {
            x: readout.sx
            y: chart.plotY
            width: 1
            height: chart.plotH
            color: Theme.dark ? "#90C2D3E8" : "#80526175"
        }
        Repeater {
            model: [["uploadY", chart.uploadColor], ["downloadY", chart.downloadColor]]
            Rectangle {
                required property var modelData
                x: readout.sx - 4
                y: chart.plotY + chart.plotH - chart.plotH * Math.min(1, chart.hover[modelData[0]] || 0) - 4
                width: 8; height: 8; radius: 4
                color: chart.surfaceColor
                border.color: modelData[1]
                border.width: 2
            }
        }
        Rectangle {
            id: box
            width: Math.min(chart.plotW, Math.max(upText.implicitWidth, downText.implicitWidth) + 24)
            height: 80
            x: Math.min(Math.max(chart.plotX, readout.sx + 12), Math.max(chart.plotX, chart.plotX + chart.plotW - width))
            y: chart.plotY + 6
            radius: 8
            color: chart.surfaceColor
            border.color: Theme.dark ? "#28C2D3E8" : "#20526175"
            Text { textFormat: Text.PlainText; x: 12; y: 9; text: chart.hover.time || ""; color: chart.textColor; font.pixelSize: 11 }
            Text { id: upText; textFormat: Text.PlainText; x: 12; y: 30; text: chart.hover.upload || ""; color: chart.uploadColor; font.pixelSize: 12 }
            Text { id: downText; textFormat: Text.PlainText; x: 12; y: 51; text: chart.hover.download || ""; color: chart.downloadColor; font.pixelSize: 12 }
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPositionChanged: function(mouse) {
            if (!chart.model || mouse.x < chart.plotX || mouse.x > chart.plotX + chart.plotW
                    || mouse.y < chart.plotY || mouse.y > chart.plotY + chart.plotH) {
                chart.hover = ({})
                return
            }
            chart.hover = chart.model.hoverAt((mouse.x - chart.plotX) / chart.plotW)
        }
        onExited: chart.hover = ({})
    }

    function showHoverAt(fraction) { chart.hover = chart.model ? chart.model.hoverAt(fraction) : ({}) }
}
