// SPDX-License-Identifier: GPL-3.0-or-later
// The content of the game accelerator's buttons: an optional symbol before an optional text, in
// one colour. `fillText` lets the text take the room left, centred and elided; with more than one
// `lines` it wraps onto those before it is cut.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

RowLayout {
    id: content
    property string glyph
    property real glyphSize: 13
    property string text
    property font font
    property color color: Theme.textPrimary
    property bool fillText: false
    property int lines: 1
    // Whether the text is cut (its owner then offers it whole in a tool tip).
    readonly property bool truncated: label.truncated
    spacing: 5
    Icon {
        visible: content.glyph.length > 0
        key: content.glyph
        implicitWidth: content.glyphSize
        implicitHeight: content.glyphSize
        color: content.color
        // Centred also across: a symbol alone in a button wider than itself sits in the middle.
        Layout.alignment: Qt.AlignCenter
    }
    Text {
        id: label
        textFormat: Text.PlainText
        visible: content.text.length > 0
        text: content.text
        font: content.font
        color: content.color
        elide: content.fillText ? Text.ElideRight : Text.ElideNone
        wrapMode: content.lines > 1 ? Text.WordWrap : Text.NoWrap
        maximumLineCount: content.lines
        horizontalAlignment: content.fillText ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        Layout.fillWidth: content.fillText
        Layout.alignment: Qt.AlignVCenter
    }
}
