// SPDX-License-Identifier: GPL-3.0-or-later
// A button of the title bar's caption strip (minimise, maximise, close).
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

AbstractButton {
    id: root
    property string iconKey
    property bool closeButton: false
    width: 46
    height: 32
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Accessible.name: text
    background: Rectangle {
        color: root.closeButton && (root.hovered || root.down) ? Theme.captionCloseHover
             : (root.down ? Theme.subtleFillPressed : (root.hovered ? Theme.subtleFillHover : "transparent"))
        border.width: root.visualFocus ? 2 : ((root.hovered || root.down) && Theme.highContrast ? 1 : 0)
        border.color: root.visualFocus ? Theme.focusStroke : Theme.subtleOutline
    }
    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            width: 16
            height: 16
            key: root.iconKey
            color: root.closeButton && root.hovered ? "#FFFFFF" : Theme.textPrimary
        }
    }
}
