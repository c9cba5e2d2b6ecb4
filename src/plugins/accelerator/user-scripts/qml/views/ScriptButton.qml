// SPDX-License-Identifier: GPL-3.0-or-later
// The buttons of the script screens: standard, accent (filled with the accent colour) or
// transparent, each with an optional icon of the theme before its label; a label-less button is
// an icon button whose tooltip says what it does.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Button {
    id: control
    property string iconKey: ""
    property real iconSize: 15
    property bool accent: false
    property bool transparent: false
    property string tip: ""
    property bool showLabel: true
    property color ink: accent ? Theme.accentText : Theme.textPrimary

    hoverEnabled: true
    padding: 8
    topPadding: 5
    bottomPadding: 5
    implicitHeight: Math.max(30, implicitContentHeight + topPadding + bottomPadding)
    opacity: enabled ? 1 : 0.45
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.text: tip
    ToolTip.delay: 600

    contentItem: RowLayout {
        spacing: 7
        Icon {
            visible: control.iconKey.length > 0
            key: control.iconKey
            color: control.ink
            Layout.preferredWidth: control.iconSize
            Layout.preferredHeight: control.iconSize
            Layout.alignment: Qt.AlignVCenter
        }
        Label {
            textFormat: Text.PlainText
            visible: control.showLabel && control.text.length > 0
            text: control.text
            color: control.ink
            font.pixelSize: Theme.bodySize
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        radius: Theme.controlCornerRadius
        color: control.accent ? (control.down ? Qt.darker(Theme.accent, 1.15) : control.hovered ? Qt.lighter(Theme.accent, 1.08) : Theme.accent)
               : control.transparent ? (control.down ? Theme.subtleFillPressed : control.hovered ? Theme.subtleFillHover : "transparent")
               : (control.hovered ? Theme.subtleFillHover : Theme.controlFill)
        border.width: control.transparent && !Theme.highContrast ? 0 : 1
        border.color: control.visualFocus ? Theme.focusStroke
                      : (control.transparent ? Theme.subtleOutline : (control.accent ? Theme.accent : Theme.controlStroke))
    }
}
