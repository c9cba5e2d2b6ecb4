// SPDX-License-Identifier: GPL-3.0-or-later
// A link that is a button: its text in the link colour, the hand cursor, a subtle fill and the
// link's hover colour under the pointer, the pressed colours while pressed, the disabled text
// colour when switched off; reached with Tab and pressed with Space like any button.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Button {
    id: button
    property int elide: Text.ElideNone
    hoverEnabled: true
    // Whole pixels: a layout that gives a button a rounded-down width would cut its text.
    implicitWidth: Math.ceil(Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                      implicitContentWidth + leftPadding + rightPadding))
    leftPadding: 11
    rightPadding: 11
    topPadding: 5
    bottomPadding: 5
    font.family: Theme.fontFamily
    // The size is the surroundings' (the window's body size), as every other button's there:
    // buttons of one row read in one size.
    Accessible.role: Accessible.Link
    Accessible.name: text
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    contentItem: Text {
        textFormat: Text.PlainText
        text: button.text
        font: button.font
        elide: button.elide
        color: !button.enabled ? Theme.textDisabled
                               : (button.down ? Theme.linkPressed : (button.hovered ? Theme.linkHover : Theme.link))
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: Theme.controlCornerRadius
        color: button.down ? Theme.subtleFillTertiary : (button.hovered ? Theme.subtleFillSecondary : "transparent")
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.focusStroke
    }
}
