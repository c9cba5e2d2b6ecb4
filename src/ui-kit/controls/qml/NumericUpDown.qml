// SPDX-License-Identifier: GPL-3.0-or-later
// The numeric up-down of every view: a whole number between `from` and `to` in a text box (with
// the text menu), typed (taken on Enter or when the box loses the focus) or stepped by
// `stepSize` with the arrow buttons at its right end, the Up and Down keys or the wheel. It is
// editable unless the view says otherwise; a typed number out of range is held to it. The
// number shows without group separators.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.SpinBox {
    id: control
    editable: true
    wheelEnabled: true
    hoverEnabled: true
    leftPadding: 0
    rightPadding: 2 * 28 + 4
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(120, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 32
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    // The number as it is, without group separators (a port reads 6242, not 6,242).
    textFromValue: function(value) { return String(value) }

    contentItem: TextField {
        objectName: "numberText"
        text: control.displayText
        font: control.font
        readOnly: !control.editable
        validator: control.validator
        inputMethodHints: control.inputMethodHints
        selectByMouse: control.editable
        background: null
    }

    component Arrow: Rectangle {
        id: arrow
        required property bool up
        required property bool pressed
        required property bool hovered
        readonly property bool usable: control.enabled && (up ? control.value < control.to : control.value > control.from)
        x: control.width - (up ? 2 : 1) * (width + 1) - 1
        y: 2
        implicitWidth: 28
        height: control.height - 4
        radius: Theme.controlCornerRadius
        color: !usable ? "transparent" : (pressed ? Theme.subtleFillTertiary : (hovered ? Theme.subtleFillSecondary : "transparent"))
        Icon {
            anchors.centerIn: parent
            width: 12
            height: 12
            key: arrow.up ? "chevronUp" : "chevronDown"
            color: arrow.usable ? (arrow.pressed ? Theme.textSecondary : Theme.textPrimary) : Theme.textDisabled
        }
    }
    up.indicator: Arrow {
        objectName: "numberUp"
        up: true
        pressed: control.up.pressed
        hovered: control.up.hovered
    }
    down.indicator: Arrow {
        objectName: "numberDown"
        up: false
        pressed: control.down.pressed
        hovered: control.down.hovered
    }
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 32
        radius: Theme.controlCornerRadius
        color: !control.enabled ? Theme.controlFillDisabled : (control.activeFocus ? Theme.cardBackground : Theme.controlFill)
        border.width: 1
        border.color: Theme.controlStroke
        Rectangle {
            visible: control.activeFocus
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            height: 2
            radius: 1
            color: Theme.accent
        }
    }
}
