// SPDX-License-Identifier: GPL-3.0-or-later
// The menu item of every view that imports Lumora.Controls after the standard controls (and of
// the shared menu's actions): the standard look with its check mark and sub-menu arrow, its text
// shown as it is (plain text: entries can name what others wrote). It draws no icon.
import QtQuick
import QtQuick.Controls.Basic as Basic

Basic.MenuItem {
    id: control
    contentItem: Text {
        readonly property real arrowPadding: control.subMenu && control.arrow ? control.arrow.width + control.spacing : 0
        readonly property real indicatorPadding: control.checkable && control.indicator ? control.indicator.width + control.spacing : 0
        leftPadding: !control.mirrored ? indicatorPadding : arrowPadding
        rightPadding: control.mirrored ? indicatorPadding : arrowPadding
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.palette.windowText
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
