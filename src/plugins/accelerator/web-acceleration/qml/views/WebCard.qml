// SPDX-License-Identifier: GPL-3.0-or-later
// A card of the web-acceleration pages: the theme's card fill and stroke around its content.
import QtQuick
import Lumora.Controls

Rectangle {
    default property alias content: inner.data
    property int padding: 16
    implicitHeight: inner.childrenRect.height + 2 * padding
    radius: Theme.overlayCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    Item {
        id: inner
        x: parent.padding
        y: parent.padding
        width: parent.width - 2 * parent.padding
        height: childrenRect.height
    }
}
