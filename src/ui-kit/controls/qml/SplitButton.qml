// SPDX-License-Identifier: GPL-3.0-or-later
// The split button: its main part acts, its arrow part opens `menu` below the button with their
// right edges aligned. With `checkable` the main part is a toggle that does not flip itself: a
// press asks with toggleRequested, and `checked` follows whoever owns the state. The label wraps
// when the button is held narrower than it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: root
    property string text
    property bool checkable: false
    property bool checked: false
    property Menu menu: null
    readonly property bool menuOpen: !!menu && menu.opened
    signal clicked()
    signal toggleRequested()

    function openMenu() {
        if (!menu)
            return
        menu.parent = root
        menu.x = root.width - menu.width
        menu.y = root.height
        menu.open()
    }

    hoverEnabled: true
    implicitWidth: parts.implicitWidth
    implicitHeight: parts.implicitHeight

    // One part of the button; the accent fill marks a checked toggle.
    component Part: AbstractButton {
        id: part
        property bool accented: false
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        padding: 6
        leftPadding: 11
        rightPadding: 11
        opacity: enabled ? 1 : 0.4
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: part.accented ? Theme.accent
                                 : (part.down ? Theme.subtleFillPressed : (part.hovered ? Theme.subtleFillHover : Theme.controlFill))
            border.width: part.visualFocus ? 2 : 1
            border.color: part.visualFocus ? Theme.focusStroke : (part.accented ? Theme.accent : Theme.controlStroke)
        }
    }

    contentItem: Item {}
    RowLayout {
        id: parts
        anchors.fill: parent
        spacing: 1
        Part {
            id: mainPart
            objectName: "splitMain"
            accented: root.checkable && root.checked
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 60
            Accessible.role: root.checkable ? Accessible.CheckBox : Accessible.Button
            Accessible.name: root.text
            Accessible.checkable: root.checkable
            Accessible.checked: root.checked
            contentItem: Text {
                textFormat: Text.PlainText
                text: root.text
                font.pixelSize: Theme.bodySize
                color: mainPart.accented ? Theme.accentText : Theme.textPrimary
                wrapMode: Text.Wrap
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: {
                root.clicked()
                if (root.checkable)
                    root.toggleRequested()
            }
        }
        Part {
            id: arrowPart
            objectName: "splitArrow"
            accented: mainPart.accented
            leftPadding: 8
            rightPadding: 8
            Layout.fillHeight: true
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: Texts.text("MoreOptions", "More options")
            contentItem: Icon {
                key: "chevronRight"
                rotation: 90
                implicitWidth: 12
                implicitHeight: 12
                color: arrowPart.accented ? Theme.accentText : Theme.textPrimary
            }
            onClicked: root.openMenu()
        }
    }
}
