// SPDX-License-Identifier: GPL-3.0-or-later
// The button box of every view that imports Lumora.Controls after the standard controls: the
// standard box, its standard buttons the shared ones (their captions plain text).
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.DialogButtonBox {
    id: control
    delegate: Button {
        width: control.count === 1 ? control.availableWidth / 2 : undefined
    }
}
