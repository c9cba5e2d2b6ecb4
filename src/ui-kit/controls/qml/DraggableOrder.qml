// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a list of entries that a person changes by dragging one of them up or down: each
// entry of the list has a DragToReorder, and all of them share one DraggableOrder. While an entry
// is dragged it follows the pointer, and the entries between its place and the place under the
// pointer slide out of its way (over 50 ms); on release it asks moveRequested(from, to) with the
// indexes of the list, and the owner moves it in its model.
import QtQuick

QtObject {
    // The entry being dragged (-1: none), the place it would be dropped at, the distance of one
    // place (the dragged entry's height and the spacing) and how far the pointer has taken it.
    property int from: -1
    property int to: -1
    property real step: 0
    property real offset: 0
    signal moveRequested(int from, int to)

    // How far the entry at `index` lies out of its place to make room for the dragged one.
    function shiftOf(index) {
        if (from < 0 || index === from)
            return 0
        if (from < to && index > from && index <= to)
            return -step
        if (from > to && index < from && index >= to)
            return step
        return 0
    }
}
