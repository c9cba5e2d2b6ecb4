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

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: Math.min(root.width, root.height) / 24
        antialiasing: true
        ShapePath {
            fillColor: root.color
            strokeColor: "transparent"
            fillRule: ShapePath.OddEvenFill
            PathSvg { path: Theme.icon(root.key) }
        }
    }
}
