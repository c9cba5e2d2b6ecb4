// SPDX-License-Identifier: GPL-3.0-or-later
// An indeterminate progress line: an accent segment running along a faint track while running.
import QtQuick
import Lumora.Controls

Rectangle {
    id: line
    property bool running: visible
    implicitHeight: 3
    color: Theme.dark ? "#1FFFFFFF" : "#14000000"
    clip: true
    Rectangle {
        id: segment
        width: line.width * 0.3
        height: line.height
        radius: height / 2
        color: Theme.accent
        NumberAnimation on x {
            running: line.running
            from: -segment.width
            to: line.width
            duration: 1400
            loops: Animation.Infinite
        }
    }
}
