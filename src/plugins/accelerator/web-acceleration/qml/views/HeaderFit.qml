// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a routing page's header actions may show their labels: where the labelled actions
// would leave the title less than its one line (or, held to their 200-pixel buttons beside a
// subtitle, less than its widest word), the buttons give way to their glyphs and the title keeps
// its line.
import QtQuick
import Lumora.Controls

QtObject {
    id: fit
    // The page on the shared template whose header this is.
    required property Item pageItem
    // The width of the actions that keep it whatever the labels do (the start/stop button, the
    // separator, the "More" button and the spacing between them).
    property real fixedWidth: 0
    // The captions of the buttons that drop their labels, and the padding around each.
    property var captions: []
    property real padding: 28
    readonly property real labelledWidth: {
        let total = fixedWidth
        for (const caption of captions) {
            const button = padding + Math.ceil(bodyMetrics.advanceWidth(caption))
            total += pageItem.hasNamespace ? Math.min(200, button) : button
        }
        return total
    }
    // (The font's size is read so that the width follows it.)
    readonly property real titleLineWidth: titleMetrics.font.pixelSize > 0 ? Math.ceil(titleMetrics.advanceWidth(pageItem.title)) : 0
    readonly property bool labelled: labelledWidth <= pageItem.actionRoom + 0.5
                                     && labelledWidth <= pageItem.width - 40 - titleLineWidth - pageItem.actionGap + 0.5
    property FontMetrics bodyMetrics: FontMetrics {
        font.pixelSize: Theme.bodySize
        font.family: Theme.fontFamily
    }
    // As the template draws its title.
    property FontMetrics titleMetrics: FontMetrics {
        font.pixelSize: fit.pageItem.smallWidth ? 28 : 36
        font.weight: Font.DemiBold
    }
}
