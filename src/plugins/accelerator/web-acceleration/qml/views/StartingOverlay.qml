// SPDX-License-Identifier: GPL-3.0-or-later
// The overlay over the accelerator page while acceleration starts: a dimmed backdrop and a card
// with a pulsing accent ring, a spinning ring, the acceleration glyph and two lines of text. The
// animations run only while the overlay can be seen.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Item {
    id: root
    property string title
    property string hint
    readonly property bool animating: visible && (Window.window ? Window.window.visible : true)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.windowBackground
        opacity: 0.72
    }
    MouseArea { anchors.fill: parent; hoverEnabled: true } // swallows input under the overlay

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: Math.min(360, parent.width - 32)
        height: column.implicitHeight + 48
        radius: 16
        color: Theme.dialogBackground
        border.color: Theme.cardBorder
        Column {
            id: column
            x: 30
            y: 24
            width: card.width - 60
            spacing: 12
            Item {
                width: 128
                height: 128
                anchors.horizontalCenter: parent.horizontalCenter
                Rectangle {
                    anchors.centerIn: parent
                    width: 78; height: 78; radius: 39
                    color: Theme.accent
                    opacity: 0.12
                }
                Rectangle {
                    id: pulse
                    objectName: "startPulse"
                    anchors.centerIn: parent
                    width: 86; height: 86; radius: 43
                    color: "transparent"
                    border.color: Theme.accent
                    border.width: 2
                    opacity: 0.55
                    scale: 0.74
                    ParallelAnimation {
                        running: root.animating
                        loops: Animation.Infinite
                        onRunningChanged: if (!running) { pulse.scale = 0.74; pulse.opacity = 0.55 }
                        NumberAnimation { target: pulse; property: "scale"; from: 0.74; to: 1.45; duration: 2200; easing.type: Easing.OutCubic }
                        NumberAnimation { target: pulse; property: "opacity"; from: 0.55; to: 0; duration: 2200; easing.type: Easing.OutCubic }
                    }
                }
                Spinner {
                    anchors.centerIn: parent
                    width: 88; height: 88
                    running: root.animating
                }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: "\u26A1"
                    color: Theme.accent
                    font.pixelSize: 28
                }
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: root.title
                font.pixelSize: 18
                font.weight: 600
                color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            Text {
                textFormat: Text.PlainText
                width: Math.min(280, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.hint
                font.pixelSize: 12
                color: Theme.textSecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
        }
    }
}
