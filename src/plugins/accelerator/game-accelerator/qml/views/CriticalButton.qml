// SPDX-License-Identifier: GPL-3.0-or-later
// A stop button: critical text and border on the critical background; filled, with white text,
// under the pointer. An optional symbol before the text.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Button {
    id: control
    property string glyph
    property int glyphSize: 12
    StateColors { id: colors }
    readonly property bool lit: hovered && enabled
    font.pixelSize: 12
    font.weight: Font.DemiBold
    padding: 9
    topPadding: 4
    bottomPadding: 4
    contentItem: RowLayout {
        spacing: 5
        opacity: control.enabled ? 1 : 0.55
        Glyph {
            visible: control.glyph.length > 0
            key: control.glyph
            size: control.glyphSize
            color: control.lit ? "#FFFFFF" : colors.critical
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            text: control.text
            font: control.font
            color: control.lit ? "#FFFFFF" : colors.critical
            verticalAlignment: Text.AlignVCenter
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Rectangle {
        implicitHeight: 28
        radius: Theme.controlCornerRadius
        color: control.lit ? colors.critical : colors.criticalBackground
        border.color: colors.critical
        opacity: control.enabled ? 1 : 0.55
    }
}
