// SPDX-License-Identifier: GPL-3.0-or-later
// The combo box of every view that imports Lumora.Controls after the standard controls: the
// standard box, its list made of the shared list items, so that each choice is shown as it is
// (plain text: choices can name what others wrote). A view's own delegate replaces it.
import QtQuick
import QtQuick.Controls.Basic as Basic
import Lumora.Controls

Basic.ComboBox {
    id: control
    delegate: ItemDelegate {
        width: ListView.view.width
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData
        palette.text: control.palette.text
        palette.highlightedText: control.palette.highlightedText
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }
}
