// SPDX-License-Identifier: GPL-3.0-or-later
// The menu of every view that imports Lumora.Controls after the standard controls: the standard
// menu, whose actions and sub-menus become the shared menu items (their text plain).
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.Menu {
    delegate: MenuItem {}
}
