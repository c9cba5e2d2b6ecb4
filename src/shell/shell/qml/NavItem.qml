// SPDX-License-Identifier: GPL-3.0-or-later
// An item of the navigation pane: the icon above a small label, a selection bar at the left;
// selected items show the icon in the accent colour without the label. Space and Enter open it. A cut label and a selected
// item show the whole name as a tooltip.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls
import Lumora.Shell

ItemDelegate {
    id: root
    property string iconKey
    property bool selected: false
    width: Theme.navPaneWidth
    height: Theme.navItemMinHeight
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    // The label takes the whole tab but for the selection's margins: "Game Acceleration" and
    // "Steam Authenticator" read whole on two lines, in a pane wide enough for "Authenticator".
    leftPadding: 4
    rightPadding: 4
    Accessible.name: text
    // Enter opens the focused item as Space does.
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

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
            anchors.verticalCenterOffset: root.selected ? 0 : (label.lineCount > 1 ? -13 : -8)
            color: root.selected ? Theme.accent : (root.hovered ? Theme.textPrimary : Theme.textSecondary)
        }
        Text {
            id: label
            objectName: "navLabel"
            textFormat: Text.PlainText
            visible: !root.selected
            // A line breaks between words, never inside one: the characters of a Han word are
            // joined ("Steam 令牌" breaks after "Steam"), and a word wider than the tab still
            // breaks anywhere.
            text: Texts.joinHanWords(root.text)
            anchors.top: glyph.bottom
            anchors.topMargin: 2
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            // Two lines before a cut: "Steam Authenticator" and "Steam card idling" read apart.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            lineHeight: 0.9
            elide: Text.ElideRight
            font.family: Theme.fontFamily
            font.pixelSize: Theme.navLabelSize
            color: root.hovered ? Theme.textPrimary : Theme.textSecondary
        }
    }
    // The whole name when the label is cut, and always on a selected tab, which shows no label.
    TextToolTip {
        objectName: "navToolTip"
        visible: root.hovered && (root.selected || label.truncated)
        text: root.text
    }
}
