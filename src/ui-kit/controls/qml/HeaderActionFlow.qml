// SPDX-License-Identifier: GPL-3.0-or-later
// A page header's actions that give way to a narrow page: one row while they fit `room` (the
// template's `actionRoom`), else `stackedColumns` a row, the cells of a column as wide as its
// widest. Nothing is cut or hidden: the header grows by the rows it needs.
import QtQuick
import QtQuick.Layouts

GridLayout {
    id: flow
    // The width the actions may take.
    property real room: Infinity
    property int stackedColumns: 2
    // Their width on one row, from what each would take by itself.
    readonly property real rowWidth: {
        let sum = 0
        let count = 0
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (!child.visible)
                continue
            sum += child.implicitWidth + child.Layout.leftMargin + child.Layout.rightMargin
            ++count
        }
        return sum + Math.max(0, count - 1) * columnSpacing
    }
    readonly property bool stacked: rowWidth > room + 0.5
    columns: stacked ? stackedColumns : Math.max(1, children.length)
    columnSpacing: 8
    rowSpacing: 4
}
