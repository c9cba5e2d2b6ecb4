// SPDX-License-Identifier: GPL-3.0-or-later
// An icon of the theme's table, drawn from its path geometry in one colour.
import QtQuick
import QtQuick.Shapes
import Lumora.Shell

Item {
    id: root
    property string key: "page"
    property color color: Theme.textPrimary
    implicitWidth: 24
    implicitHeight: 24
    // The shape renderer draws without smoothing: at small sizes a two-unit bar (the plus, the
    // minus) comes out thinner than a pixel and falls between pixel centres, so the symbol is
    // drawn into a multisampled layer of its own size.
    layer.enabled: true
    layer.samples: 4

    Shape {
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
