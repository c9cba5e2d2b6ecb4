// SPDX-License-Identifier: GPL-3.0-or-later
// A search box of the game accelerator's views: a text field with a clear button at its right
// end while `canClear`; the button raises `cleared`.
import QtQuick
import QtQuick.Controls.Basic

TextField {
    id: field
    property bool canClear: false
    property alias clearName: clearButton.objectName
    signal cleared()
    rightPadding: clearButton.visible ? clearButton.width + 8 : 8
    SubtleButton {
        id: clearButton
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        visible: field.canClear
        glyph: "cancel"
        glyphSize: 11
        onClicked: field.cleared()
    }
}
