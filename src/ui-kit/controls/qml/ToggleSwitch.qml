// SPDX-License-Identifier: GPL-3.0-or-later
// The toggle switch: a pill with a knob, on at the right in the accent colour, with the localised
// "On" or "Off" text of the text table beside it. It does not flip itself: a click (or Space)
// asks with toggleRequested, and `checked` follows whoever owns the state.
// `styleClass`: "" the text right of the switch; "LeftContent" the text left of it with a
// 12-pixel gap; "OnlySwitch" nothing but the 40-wide switch; "NoContent" keeps the on and off
// texts (a switch has no header here, so it looks like "").
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

AbstractButton {
    id: root
    signal toggleRequested()
    property string styleClass: ""
    readonly property bool onlySwitch: styleClass.indexOf("OnlySwitch") >= 0
    readonly property bool leftContent: styleClass.indexOf("LeftContent") >= 0
    readonly property string stateText: checked ? Texts.text("On", "On") : Texts.text("Off", "Off")
    checkable: false
    implicitWidth: onlySwitch ? 40 : 40 + 12 + label.implicitWidth
    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    onClicked: toggleRequested()

    indicator: Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        x: root.leftContent ? root.width - width : 0
        width: 40
        height: 20
        radius: 10
        opacity: root.enabled ? 1 : 0.4
        color: root.checked ? Theme.accent : (root.hovered ? Theme.subtleFillHover : "transparent")
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? Theme.focusStroke : (root.checked ? Theme.accent : Theme.controlStrongStroke)
        Behavior on color { ColorAnimation { duration: 167 } }
        Rectangle {
            width: root.down ? 16 : (root.hovered ? 14 : 12)
            height: root.hovered || root.down ? 14 : 12
            radius: height / 2
            anchors.verticalCenter: parent.verticalCenter
            x: root.checked ? parent.width - width - 4 : 4
            color: root.checked ? Theme.accentText : Theme.textSecondary
            Behavior on x { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
            Behavior on width { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
            Behavior on height { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
        }
    }
    contentItem: Item {
        Text {
            id: label
            objectName: "switchStateText"
            textFormat: Text.PlainText
            visible: !root.onlySwitch
            text: root.stateText
            x: root.leftContent ? 0 : 40 + 12
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 1
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            color: Theme.textPrimary
            opacity: root.enabled ? 1 : 0.4
        }
    }
    leftPadding: 0
    rightPadding: 0
}
