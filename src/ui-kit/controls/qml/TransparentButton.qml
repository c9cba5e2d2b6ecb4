// SPDX-License-Identifier: GPL-3.0-or-later
// A borderless button with no fill at rest: a subtle fill under the pointer, a deeper one with
// the secondary text colour while pressed, the disabled text colour when switched off. `glyph`
// puts a symbol of the icon table before the text (or alone).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Button {
    id: button
    property string glyph
    property real glyphSize: 14
    readonly property color foreground: !enabled ? Theme.textDisabled : (down ? Theme.textSecondary : Theme.textPrimary)
    hoverEnabled: true
    // Whole pixels: a layout that gives a button a rounded-down width would cut its text.
    implicitWidth: Math.ceil(Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                      implicitContentWidth + leftPadding + rightPadding))
    leftPadding: text.length > 0 ? 11 : 6
    rightPadding: text.length > 0 ? 11 : 6
    topPadding: 5
    bottomPadding: 5
    font.family: Theme.fontFamily
    // The size is the surroundings' (the window's body size), as every other button's there:
    // buttons of one row read in one size.
    Accessible.name: text
    contentItem: RowLayout {
        spacing: 6
        Icon {
            visible: button.glyph.length > 0
            key: button.glyph
            implicitWidth: button.glyphSize
            implicitHeight: button.glyphSize
            color: button.foreground
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            // A caption is shown as it is: some come from other people (a trade's buttons).
            textFormat: Text.PlainText
            visible: button.text.length > 0
            text: button.text
            font: button.font
            color: button.foreground
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        implicitWidth: button.text.length > 0 ? 40 : 28
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: button.down ? Theme.subtleFillTertiary : (button.hovered ? Theme.subtleFillSecondary : "transparent")
        border.width: button.visualFocus ? 2 : (Theme.highContrast && button.hovered ? 1 : 0)
        border.color: button.visualFocus ? Theme.focusStroke : Theme.subtleOutline
    }
}
