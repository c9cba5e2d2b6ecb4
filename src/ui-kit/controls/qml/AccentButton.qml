// SPDX-License-Identifier: GPL-3.0-or-later
// A button in the accent colour: the main action of a page, row or dialog, or the chosen entry of
// a switch. With `accented` false, or disabled, it is a plain button of the theme; `glyph` puts a
// symbol of the icon table before the text.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Button {
    id: button
    property bool accented: true
    property string glyph
    property real glyphSize: 12
    // Disabled, it takes the plain button's look: a faded accent fill under faded light text
    // would not read in the light theme.
    readonly property bool accentLook: accented && enabled
    readonly property color foreground: accentLook ? Theme.accentText : Theme.textPrimary
    leftPadding: text.length > 0 ? 9 : 6
    rightPadding: text.length > 0 ? 9 : 6
    topPadding: 4
    bottomPadding: 4
    font.family: Theme.fontFamily
    // The size is the surroundings' (the window's body size), as every other button's there:
    // buttons of one row read in one size.
    // The symbol and the text side by side, centred; a text that does not fit is cut.
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        opacity: button.enabled ? 1 : 0.5
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width)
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
    }
    background: Rectangle {
        implicitWidth: button.text.length > 0 ? 80 : 28
        implicitHeight: button.text.length > 0 ? 32 : 28
        radius: Theme.controlCornerRadius
        opacity: button.enabled ? 1 : 0.5
        color: button.accentLook ? (button.down ? Qt.darker(Theme.accent, 1.2) : (button.hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent))
                               : (button.down ? Theme.subtleFillPressed : (button.hovered ? Theme.subtleFillHover : Theme.controlFill))
        border.width: button.visualFocus ? 2 : (Theme.highContrast || !button.accentLook ? 1 : 0)
        border.color: button.visualFocus ? Theme.focusStroke : (button.accentLook ? Theme.focusStroke : Theme.controlStroke)
    }
}
