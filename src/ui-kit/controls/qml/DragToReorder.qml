// SPDX-License-Identifier: GPL-3.0-or-later
// Makes its parent, an entry of a vertical list, draggable up or down to a new place in the list
// (see DraggableOrder): a drag starts past 3 pixels, shows the drag-move cursor and moves the
// entry with the pointer; `index` is the entry's place, `count` the number of entries and
// `spacing` the gap between them. Buttons inside the entry keep their clicks.
import QtQuick

DragHandler {
    id: handler
    required property DraggableOrder order
    required property int index
    required property int count
    property real spacing: 0
    readonly property bool dragging: active && !!order && order.from === index

    target: null
    xAxis.enabled: false
    dragThreshold: 3
    cursorShape: Qt.DragMoveCursor

    property Translate shift: Translate {
        y: !handler.order ? 0 : (handler.dragging ? handler.order.offset : handler.order.shiftOf(handler.index))
        Behavior on y {
            enabled: !handler.dragging
            NumberAnimation { duration: 50 }
        }
    }
    Component.onCompleted: parent.transform = [shift]

    onActiveChanged: {
        if (active) {
            order.step = parent.height + spacing
            order.offset = 0
            order.to = index
            order.from = index
            parent.z = 10
            return
        }
        if (order.from !== index)
            return
        const from = order.from
        const to = order.to
        parent.z = 0
        order.from = -1
        order.to = -1
        order.offset = 0
        if (to !== from)
            order.moveRequested(from, to)
    }
    onTranslationChanged: {
        if (!dragging || order.step <= 0)
            return
        order.offset = translation.y
        order.to = Math.max(0, Math.min(count - 1, index + Math.round(translation.y / order.step)))
    }
}
