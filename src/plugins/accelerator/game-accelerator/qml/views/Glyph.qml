// SPDX-License-Identifier: GPL-3.0-or-later
// A symbol of the game accelerator's views in one colour, on a 24 x 24 grid: the few it draws
// itself (play, stop, switch, speed, cancel), else the theme's icon of that key.
import QtQuick
import QtQuick.Shapes
import Lumora.Shell

Item {
    id: root
    property string key: "page"
    property color color: Theme.textPrimary
    property real size: 16
    implicitWidth: size
    implicitHeight: size
    // The shape renderer draws without smoothing: below 12 pixels the plus's two-unit bars come
    // out thinner than a pixel and fall between pixel centres, so the symbol is drawn into a
    // multisampled layer of its own size.
    layer.enabled: true
    layer.samples: 4
    readonly property var own: ({
        "play": "M7 4 L20 12 L7 20 Z",
        "stopFilled": "M6 6 L18 6 L18 18 L6 18 Z",
        "switch": "M16 3 L21 8 L16 13 L14.6 11.6 L17.2 9 L4 9 L4 7 L17.2 7 L14.6 4.4 Z M8 11 L9.4 12.4 L6.8 15 L20 15 L20 17 L6.8 17 L9.4 19.6 L8 21 L3 16 Z",
        "speed": "M12 4 A10 10 0 0 0 2 14 A10 10 0 0 0 3.3 19 L5.1 18 A8 8 0 0 1 4 14 A8 8 0 0 1 20 14 A8 8 0 0 1 18.9 18 L20.7 19 A10 10 0 0 0 22 14 A10 10 0 0 0 12 4 Z M17.6 8.4 L13.3 13.1 A2 2 0 1 1 11.9 11.7 L16.2 7 Z",
        "cancel": "M6.7 5.3 L12 10.6 L17.3 5.3 L18.7 6.7 L13.4 12 L18.7 17.3 L17.3 18.7 L12 13.4 L6.7 18.7 L5.3 17.3 L10.6 12 L5.3 6.7 Z"
    })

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
            PathSvg { path: root.own[root.key] !== undefined ? root.own[root.key] : Theme.icon(root.key) }
        }
    }
}
