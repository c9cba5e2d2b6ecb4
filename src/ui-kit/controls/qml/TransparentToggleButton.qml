// SPDX-License-Identifier: GPL-3.0-or-later
// A borderless button that stays pressed in: no fill at rest, a subtle fill under the pointer and
// a deeper one while pressed; checked, it takes the accent fill with the text on the accent in
// every state (paler when switched off). It does not flip itself: a click asks with
// toggleRequested, and `checked` follows whoever owns the state. `glyph` puts a symbol of the
// icon table before the text.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

AbstractButton {
    id: button
    signal toggleRequested()
    property string glyph
    property real glyphSize: 14
    readonly property color fill: checked
        ? (!enabled ? Theme.accentDisabled : (down ? Qt.darker(Theme.accent, 1.2) : (hovered ? Qt.lighter(Theme.accent, 1.1) : Theme.accent)))
        : (!enabled ? "transparent" : (down ? Theme.subtleFillTertiary : (hovered ? Theme.subtleFillSecondary : "transparent")))
    readonly property color foreground: checked ? (enabled ? Theme.accentText : Theme.textDisabled)
                                                : (!enabled ? Theme.textDisabled : (down ? Theme.textSecondary : Theme.textPrimary))
    checkable: false
    hoverEnabled: true
    // Whole pixels: a layout that gives a button a rounded-down width would cut its text.
    implicitWidth: Math.ceil(Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                      implicitContentWidth + leftPadding + rightPadding))
    focusPolicy: Qt.StrongFocus
    leftPadding: text.length > 0 ? 11 : 6
    rightPadding: text.length > 0 ? 11 : 6
    topPadding: 5
    bottomPadding: 5
    font.family: Theme.fontFamily
    // The size is the surroundings' (the window's body size), as every other button's there:
    // buttons of one row read in one size.
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.name: text
    onClicked: toggleRequested()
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
        color: button.fill
        border.width: button.visualFocus ? 2 : (Theme.highContrast && (button.hovered || button.checked) ? 1 : 0)
        border.color: button.visualFocus ? Theme.focusStroke : Theme.subtleOutline
    }
}
