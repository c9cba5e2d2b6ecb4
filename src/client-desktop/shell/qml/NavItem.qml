// SPDX-License-Identifier: GPL-3.0-or-later
// An item of the navigation pane: the icon above a small label, a selection bar at the left;
// selected items show the icon in the accent colour without the label.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Shell

ItemDelegate {
    id: root
    property string iconKey
    property bool selected: false
    width: Theme.navPaneWidth
    height: Theme.navItemMinHeight
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: text

    background: Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        radius: Theme.controlCornerRadius
        color: root.down ? Theme.subtleFillPressed : (root.hovered || root.selected ? Theme.subtleFillHover : "transparent")
        border.width: root.visualFocus ? 2 : ((root.hovered || root.down || root.selected) && Theme.highContrast ? 1 : 0)
        border.color: root.visualFocus ? Theme.focusStroke : Theme.subtleOutline
        Rectangle {
            visible: root.selected
            width: 3
            height: 20
            radius: 1.5
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            color: Theme.accent
        }
    }
    contentItem: Item { // qmllint disable deferred-property-id
        Icon {
            id: glyph
            key: root.iconKey
            width: Theme.navIconSize
            height: Theme.navIconSize
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: root.selected ? 0 : -8
            color: root.selected ? Theme.accent : (root.hovered ? Theme.textPrimary : Theme.textSecondary)
        }
        Text {
            visible: !root.selected
            text: root.text
            anchors.top: glyph.bottom
            anchors.topMargin: 2
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.pixelSize: Theme.navLabelSize
            color: root.hovered ? Theme.textPrimary : Theme.textSecondary
        }
    }
}
