// SPDX-License-Identifier: GPL-3.0-or-later
// The check box of every view that imports Lumora.Controls after the standard controls: a square
// box on the left with the check or the indeterminate mark, the text 8 pixels to its right. The
// box, its outline, the mark and the text take their own colours for each check state
// (unchecked, checked, indeterminate) in each interaction state (at rest, pointer over, pressed,
// disabled). A view that sets its own indicator or text item keeps it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.CheckBox {
    id: box
    // The state of the pointer: "", "PointerOver", "Pressed" or "Disabled".
    readonly property string interaction: !enabled ? "Disabled" : (pressed ? "Pressed" : (hovered ? "PointerOver" : ""))
    readonly property bool marked: checkState !== Qt.Unchecked
    readonly property color boxFill: !marked ? (interaction === "Disabled" ? "transparent"
                                                : (interaction === "Pressed" ? Theme.subtleFillTertiary
                                                   : (interaction === "PointerOver" ? Theme.subtleFillSecondary : Theme.controlAltFillSecondary)))
                                     : (interaction === "Disabled" ? Theme.accentDisabled
                                        : (interaction === "Pressed" ? Qt.darker(Theme.accent, 1.2)
                                           : (interaction === "PointerOver" ? Qt.lighter(Theme.accent, 1.1) : Theme.accent)))
    readonly property color boxStroke: marked ? boxFill
                                       : (interaction === "Disabled" ? Theme.textDisabled : Theme.controlStrongStroke)
    readonly property color markColour: interaction === "Disabled" ? (Theme.highContrast ? "#000000" : Theme.windowBackground)
                                        : Theme.accentText
    readonly property color textColour: interaction === "Disabled" ? Theme.textDisabled : Theme.textPrimary

    hoverEnabled: true
    spacing: 8
    padding: 0
    leftPadding: 0
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    implicitHeight: Math.max(32, implicitContentHeight, implicitIndicatorHeight)

    indicator: Rectangle {
        objectName: "checkBoxBox"
        x: box.leftPadding
        y: (box.height - height) / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: Theme.controlCornerRadius
        color: box.boxFill
        border.width: box.visualFocus ? 2 : 1
        border.color: box.visualFocus ? Theme.focusStroke : box.boxStroke
        Icon {
            objectName: "checkBoxGlyph"
            anchors.centerIn: parent
            width: 14
            height: 14
            visible: box.checkState === Qt.Checked
            key: "check"
            color: box.markColour
        }
        // The indeterminate mark: a short bar.
        Rectangle {
            objectName: "checkBoxIndeterminateGlyph"
            anchors.centerIn: parent
            width: 10
            height: 2
            radius: 1
            visible: box.checkState === Qt.PartiallyChecked
            color: box.markColour
        }
    }
    contentItem: Text {
        objectName: "checkBoxContent"
        textFormat: Text.PlainText
        leftPadding: box.text.length > 0 ? box.indicator.width + box.spacing : box.indicator.width
        text: box.text
        font: box.font
        color: box.textColour
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
