// SPDX-License-Identifier: GPL-3.0-or-later
// Body text of the Steam guard pages: wrapped, in the theme's colours.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Text {
    textFormat: Text.PlainText
    property bool secondary: false
    Layout.fillWidth: true
    wrapMode: Text.Wrap
    color: secondary ? Theme.textSecondary : Theme.textPrimary
    font.pixelSize: Theme.bodySize
}
