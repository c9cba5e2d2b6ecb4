// SPDX-License-Identifier: GPL-3.0-or-later
// The toggle switch: a pill with a knob, on at the right in the accent colour. It does not flip
// itself: a click (or Space) asks with toggleRequested, and `checked` follows whoever owns the
// state.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

AbstractButton {
    id: root
    signal toggleRequested()
    checkable: false
    implicitWidth: 40
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    onClicked: toggleRequested()

    indicator: Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 20
        radius: 10
        opacity: root.enabled ? 1 : 0.4
        color: root.checked ? Theme.accent : (root.hovered ? Theme.subtleFillHover : "transparent")
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? Theme.focusStroke : (root.checked ? Theme.accent : Theme.controlStrongStroke)
        Rectangle {
            width: root.down ? 16 : 12
            height: 12
            radius: 6
            anchors.verticalCenter: parent.verticalCenter
            x: root.checked ? parent.width - width - 4 : 4
            color: root.checked ? Theme.accentText : Theme.textSecondary
            Behavior on x { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {}
}
