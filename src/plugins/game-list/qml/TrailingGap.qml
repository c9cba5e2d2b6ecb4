// SPDX-License-Identifier: GPL-3.0-or-later
// The gap in a wrapping row of controls (a `Flow`) that pushes the controls after it to the row's
// right end while all of them fit on one line. Once they do not, it takes no room (a flow skips an
// item of no width) and the controls wrap.
import QtQuick

Item {
    id: gap
    required property Flow flow
    // The line's width without this gap: every other shown item and the spacing after each.
    readonly property real taken: {
        let sum = 0
        for (let i = 0; i < flow.children.length; ++i) {
            const item = flow.children[i]
            if (item !== gap && item.visible && item.width > 0)
                sum += item.width + flow.spacing
        }
        return sum
    }
    width: Math.max(0, flow.width - taken)
    height: 1
}
