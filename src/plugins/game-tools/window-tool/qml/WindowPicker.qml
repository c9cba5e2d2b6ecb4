// SPDX-License-Identifier: GPL-3.0-or-later
// The crosshair square with which the user picks another program's window: press the left button
// on the crosshair, drag onto the game window and release there. While the drag lasts the
// crosshair leaves the square and the pointer shows the cross; Escape ends the drag without a
// pick. The control only reports: dragStarted when a drag begins, dropped at the left release that
// ends it (the window under the pointer then is the pick), cancelled when Escape ended it. Enter
// or Space asks for the pick by the next click anywhere (keyboardPick).
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Item {
    id: picker
    property string instruction
    // False while a pick cannot start (no X server): presses are ignored.
    property bool canPick: true
    readonly property bool dragging: area.dragging
    signal dragStarted()
    signal dropped()
    signal cancelled()
    signal keyboardPick()

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: Texts.text("GameTools_Cpu_PickWindow", "Pick a game window")
    Accessible.description: instruction
    ToolTip.visible: area.containsMouse && !area.dragging && instruction !== ""
    ToolTip.text: instruction
    ToolTip.delay: 500

    function reset() { area.dragging = false }

    Keys.onEscapePressed: (event) => {
        if (area.dragging) {
            area.dragging = false
            event.accepted = true
        }
        picker.cancelled()
    }
    Keys.onReturnPressed: if (picker.canPick) picker.keyboardPick()
    Keys.onSpacePressed: if (picker.canPick) picker.keyboardPick()
    onVisibleChanged: if (!visible) reset()
    Component.onDestruction: reset()

    // The dashed outer square and the inner square, with the crosshair drawn in it.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: Theme.controlCornerRadius
        border.width: picker.activeFocus ? 2 : 1
        border.color: picker.activeFocus ? Theme.accent : Theme.textSecondary
        opacity: picker.canPick ? 1 : 0.4
    }
    Rectangle {
        id: inner
        anchors.centerIn: parent
        width: 30
        height: 30
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
        opacity: picker.canPick ? 1 : 0.4
    }
    Item {
        id: crosshair
        objectName: "crosshair"
        anchors.fill: inner
        opacity: area.dragging ? 0 : (picker.canPick ? 1 : 0.4)
        Rectangle { anchors.centerIn: parent; width: 2; height: 18; color: Theme.textPrimary }
        Rectangle { anchors.centerIn: parent; width: 18; height: 2; color: Theme.textPrimary }
    }

    MouseArea {
        id: area
        objectName: "pickerArea"
        property bool dragging: false
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        // The page's Flickable would otherwise take the press over as a flick once the pointer
        // has moved far enough, and the drag would end without its release.
        preventStealing: true
        cursorShape: Qt.CrossCursor
        onPressed: (mouse) => {
            if (dragging)
                return
            if (!picker.canPick) {
                mouse.accepted = false
                return
            }
            dragging = true
            picker.forceActiveFocus()
            picker.dragStarted()
        }
        onReleased: {
            if (!dragging)
                return
            dragging = false
            picker.dropped()
        }
        onCanceled: dragging = false
    }
}
