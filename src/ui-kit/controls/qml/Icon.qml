// SPDX-License-Identifier: GPL-3.0-or-later
// An icon of the theme's table, drawn from its path geometry in one colour; the program's logo
// ("AppIcon") is its picture.
import QtQuick
import QtQuick.Shapes
import Lumora.Controls

Item {
    id: root
    property string key: "page"
    // A geometry of the caller's own in place of the theme's, on a grid of `grid` units.
    property string geometry: ""
    property real grid: 24
    property color color: Theme.textPrimary
    implicitWidth: 24
    implicitHeight: 24
    readonly property bool isPicture: geometry.length === 0 && Theme.pictures[key] !== undefined
    readonly property string path: geometry.length > 0 ? geometry : Theme.icon(key)
    // Qt Quick's software renderer does not clip shapes (a tab scrolled out of the pane would
    // still draw its icon over the footer): there the geometry is painted on a canvas, an image
    // that is clipped like any other.
    readonly property bool software: GraphicsInfo.api === GraphicsInfo.Software
    readonly property real side: Math.min(width, height)
    readonly property real factor: side / (geometry.length > 0 ? grid : Theme.iconGrid(key))
    // The shape renderer draws without smoothing: below 14 pixels the thinnest bars of the
    // symbols (the plus's, the copy mark's) come out thinner than a pixel and fall between pixel
    // centres, so such a symbol is drawn into a multisampled layer of its own size. Larger icons
    // need no layer, which would cost a texture each (some 50 MB over the main window's icons).
    layer.enabled: !isPicture && !software && side < 14
    layer.samples: 4

    Image {
        visible: root.isPicture
        anchors.fill: parent
        source: root.isPicture ? Theme.picture(root.key, Math.max(root.width, root.height)) : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: false
    }
    // The path is scaled, not the shape: an item scaled up keeps its unscaled bounds.
    Shape {
        visible: !root.isPicture && !root.software
        anchors.centerIn: parent
        width: root.side
        height: root.side
        antialiasing: true
        ShapePath {
            scale: Qt.size(root.factor, root.factor)
            fillColor: root.color
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: root.path }
        }
    }
    Loader {
        active: !root.isPicture && root.software
        anchors.centerIn: parent
        width: root.side
        height: root.side
        sourceComponent: Canvas {
            readonly property string geometry: root.path
            readonly property color fill: root.color
            readonly property real factor: root.factor
            onGeometryChanged: requestPaint()
            onFillChanged: requestPaint()
            onFactorChanged: requestPaint()
            onPaint: {
                const context = getContext("2d")
                context.reset()
                context.scale(factor, factor)
                context.fillStyle = fill
                context.fillRule = Qt.OddEvenFill
                context.path = geometry
                context.fill()
            }
        }
    }
}
