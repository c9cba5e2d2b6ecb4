// SPDX-License-Identifier: GPL-3.0-or-later
// A row of choices of which one is current (drawn in the accent colour), for section and tab
// switches that follow the theme in both variants. Given less width than its choices want
// (`width` below `implicitWidth`), the choices first give up their spare width down to their
// texts, and what still does not fit scrolls sideways (drag, wheel or a thin bar), the current
// choice kept in view.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Item {
    id: bar
    property var labels: []
    // Per choice, whether it is shown (missing entries count as shown); hidden choices keep
    // their index.
    property var shown: []
    property int currentIndex: 0
    readonly property int spacing: 2
    // Whether the choices are more than the bar's width and scroll.
    readonly property bool scrolls: strip.contentWidth > width + 0.5

    implicitWidth: row.naturalWidth
    implicitHeight: strip.y + row.height + (scrolls ? scrollBar.height : 0)
    clip: true

    Flickable {
        id: strip
        width: bar.width
        height: row.height + (bar.scrolls ? scrollBar.height : 0)
        contentWidth: row.width
        contentHeight: row.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: bar.scrolls
        ScrollBar.horizontal: ScrollBar {
            id: scrollBar
            objectName: "segmentScrollBar"
            policy: bar.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        // A vertical wheel scrolls the choices sideways when they do not fit.
        WheelHandler {
            target: null
            enabled: bar.scrolls
            orientation: Qt.Vertical
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
                strip.contentX = Math.max(0, Math.min(strip.contentWidth - strip.width, strip.contentX - delta))
            }
        }

        Row {
            id: row
            // The choices at their own width, and squeezed: each down to its text, sharing out
            // the width the bar has.
            // Bumped as the choices are made, so that the sums below are taken again.
            property int made: 0
            readonly property real naturalWidth: {
                let sum = made * 0
                let count = 0
                for (let i = 0; i < choices.count; ++i) {
                    const item = choices.itemAt(i)
                    if (item && item.visible) {
                        sum += item.implicitWidth
                        ++count
                    }
                }
                return sum + Math.max(0, count - 1) * spacing
            }
            readonly property real tightWidth: {
                let sum = made * 0
                let count = 0
                for (let i = 0; i < choices.count; ++i) {
                    const item = choices.itemAt(i)
                    if (item && item.visible) {
                        sum += item.tightWidth
                        ++count
                    }
                }
                return sum + Math.max(0, count - 1) * spacing
            }
            // How much of each choice's spare width (natural less tight) is kept.
            readonly property real keep: naturalWidth <= bar.width || naturalWidth <= tightWidth ? 1
                                         : Math.max(0, (bar.width - tightWidth) / (naturalWidth - tightWidth))
            spacing: bar.spacing
            Repeater {
                id: choices
                model: bar.labels
                onItemAdded: row.made++
                onItemRemoved: row.made++
                delegate: AccentButton {
                    required property string modelData
                    required property int index
                    readonly property real tightWidth: Math.min(implicitWidth, implicitContentWidth + leftPadding + rightPadding)
                    objectName: "segment" + index
                    visible: bar.shown[index] !== false
                    onVisibleChanged: row.made++
                    width: tightWidth + (implicitWidth - tightWidth) * row.keep
                    text: modelData
                    accented: bar.currentIndex === index
                    onClicked: bar.currentIndex = index
                }
            }
        }
    }

    function showCurrent() {
        const item = choices.itemAt(currentIndex)
        if (!item || !scrolls)
            return
        if (item.x < strip.contentX)
            strip.contentX = item.x
        else if (item.x + item.width > strip.contentX + strip.width)
            strip.contentX = item.x + item.width - strip.width
    }
    onCurrentIndexChanged: showCurrent()
    onWidthChanged: showCurrent()
}
