// SPDX-License-Identifier: GPL-3.0-or-later
// An icon of the theme's table, drawn from its path geometry in one colour; the program's logo
// ("AppIcon") is its picture.
import QtQuick
import QtQuick.Shapes
import Lumora.Controls

Item {
    id: root
    property string key: "page"
    property color color: Theme.textPrimary
    implicitWidth: 24
    implicitHeight: 24
    // The shape renderer draws without smoothing: below 14 pixels the thinnest bars of the
    // symbols (the plus's, the copy mark's) come out thinner than a pixel and fall between pixel
    // centres, so such a symbol is drawn into a multisampled layer of its own size. Larger icons
    // need no layer, which would cost a texture each (some 50 MB over the main window's icons).
    readonly property bool isPicture: Theme.pictures[key] !== undefined
    // Qt Quick's software renderer paints shapes antialiased itself and needs no layer (its
    // layers would not be cleared to transparent under the symbol).
    layer.enabled: !isPicture && Math.min(width, height) < 14 && GraphicsInfo.api !== GraphicsInfo.Software
    layer.samples: 4

    Image {
        visible: root.isPicture
        anchors.fill: parent
        source: root.isPicture ? Theme.picture(root.key, Math.max(root.width, root.height)) : ""
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: false
    }
    Shape {
        visible: !root.isPicture
        readonly property real grid: Theme.iconGrid(root.key)
        anchors.centerIn: parent
        width: grid
        height: grid
        scale: Math.min(root.width, root.height) / grid
        antialiasing: true
        ShapePath {
            fillColor: root.color
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: Theme.icon(root.key) }
        }
    }
}
