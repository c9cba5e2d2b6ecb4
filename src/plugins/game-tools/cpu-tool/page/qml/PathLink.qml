// SPDX-License-Identifier: GPL-3.0-or-later
// A file-system path shown as a link: it may break after each separator, shows "—" when blank,
// tells the whole path in its tooltip and accessible name, and can be pressed only for an
// absolute path. Being a button, a press or a double click on it stays with it (a process row
// under it is not confirmed). The page decides what a press does (`clicked`).
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

AbstractButton {
    id: link
    property string path
    property real fontSize: Theme.bodySize
    readonly property bool blank: path.trim().length === 0
    readonly property string shownPath: blank ? "\u2014" : Texts.breakablePath(path)
    enabled: !blank && path.startsWith("/")
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    Accessible.role: Accessible.Link
    Accessible.name: path
    ToolTip.visible: hovered && !blank
    ToolTip.text: path
    ToolTip.delay: 500
    background: Item {}
    contentItem: Text {
        textFormat: Text.PlainText
        text: link.shownPath
        wrapMode: Text.Wrap
        color: link.enabled ? Theme.accent : Theme.textSecondary
        font.pixelSize: link.fontSize
        font.underline: link.enabled && (link.hovered || link.visualFocus)
    }
    HoverHandler {
        enabled: link.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
