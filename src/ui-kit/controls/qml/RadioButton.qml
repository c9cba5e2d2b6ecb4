// SPDX-License-Identifier: GPL-3.0-or-later
// The radio button of every view that imports Lumora.Controls after the standard controls: a
// circle on the left as large as the check box's square, with the same outline, fill and focus
// ring; chosen, it fills with the accent and shows a dot in its middle. The text is the
// surroundings' font, 8 pixels right of the circle. It has no least width. A view that sets its
// own text item keeps it (and can take `textColour` for it).
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.RadioButton {
    id: radio
    // The state of the pointer: "", "PointerOver", "Pressed" or "Disabled".
    readonly property string interaction: !enabled ? "Disabled" : (pressed ? "Pressed" : (hovered ? "PointerOver" : ""))
    readonly property color circleFill: !checked ? (interaction === "Disabled" ? "transparent"
                                                    : (interaction === "Pressed" ? Theme.subtleFillTertiary
                                                       : (interaction === "PointerOver" ? Theme.subtleFillSecondary : Theme.controlAltFillSecondary)))
                                        : (interaction === "Disabled" ? Theme.accentDisabled
                                           : (interaction === "Pressed" ? Qt.darker(Theme.accent, 1.2)
                                              : (interaction === "PointerOver" ? Qt.lighter(Theme.accent, 1.1) : Theme.accent)))
    readonly property color circleStroke: checked ? circleFill
                                          : (interaction === "Disabled" ? Theme.textDisabled : Theme.controlStrongStroke)
    readonly property color dotColour: interaction === "Disabled" ? (Theme.highContrast ? "#000000" : Theme.windowBackground)
                                       : Theme.accentText
    readonly property color textColour: interaction === "Disabled" ? Theme.textDisabled : Theme.textPrimary

    hoverEnabled: true
    spacing: 8
    padding: 0
    leftPadding: 0
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, implicitContentHeight, implicitIndicatorHeight)

    indicator: Rectangle {
        objectName: "radioButtonCircle"
        x: radio.leftPadding
        y: (radio.height - height) / 2
        implicitWidth: 20
        implicitHeight: 20
        radius: width / 2
        color: radio.circleFill
        border.width: radio.visualFocus ? 2 : 1
        border.color: radio.visualFocus ? Theme.focusStroke : radio.circleStroke
        // The dot of the chosen button: larger under the pointer, smaller while pressed.
        Rectangle {
            objectName: "radioButtonDot"
            anchors.centerIn: parent
            readonly property real size: radio.interaction === "Pressed" ? 6 : (radio.interaction === "PointerOver" ? 10 : 8)
            width: size
            height: size
            radius: size / 2
            visible: radio.checked
            color: radio.dotColour
        }
    }
    contentItem: Text {
        objectName: "radioButtonContent"
        textFormat: Text.PlainText
        leftPadding: radio.text.length > 0 ? radio.indicator.width + radio.spacing : radio.indicator.width
        text: radio.text
        font: radio.font
        color: radio.textColour
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
