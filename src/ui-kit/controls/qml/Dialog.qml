// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog of every view that imports Lumora.Controls after the standard controls: the
// standard look, its title shown as it is (plain text) and its standard buttons the shared ones.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.Dialog {
    id: control
    header: Basic.Label {
        textFormat: Text.PlainText
        text: control.title
        visible: control.title.length > 0
        elide: Text.ElideRight
        font.bold: true
        padding: 12
        background: Rectangle {
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 1
            color: control.palette.window
        }
    }
    footer: DialogButtonBox {
        visible: count > 0
    }
}
