// SPDX-License-Identifier: GPL-3.0-or-later
// A card of the script screens: the theme's card fill and stroke around padded content. `hoverable`
// cards take the stronger stroke under the pointer.
import QtQuick
import Lumora.Controls

Rectangle {
    id: card
    property real padding: 12
    property bool hoverable: false
    default property alias content: inner.data
    readonly property real innerWidth: width - 2 * padding

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding
    radius: Theme.controlCornerRadius
    color: Theme.cardBackground
    border.width: 1
    border.color: hoverable && hover.hovered ? Theme.controlStrongStroke : Theme.cardBorder

    HoverHandler { id: hover; enabled: card.hoverable }
    Item {
        id: inner
        x: card.padding
        y: card.padding
        width: card.innerWidth
        height: card.height - 2 * card.padding
    }
}
