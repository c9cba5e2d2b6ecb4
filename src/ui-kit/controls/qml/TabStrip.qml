// SPDX-License-Identifier: GPL-3.0-or-later
// The segmented tab strip of every page: a rounded, outlined track in which each choice is a
// 32-pixel-high segment. The chosen segment is raised (the control fill with an elevation border)
// and carries a short accent pill at its bottom centre, which narrows while it is pressed; an
// unchosen one shows an inset hover layer that shrinks a little while pressed.
//
// `picked(index)` tells which segment the person chose; unless `selectsOnClick` is off (the
// owner binds `currentIndex` to its view model and sets it from there), the strip also makes it
// current. Given less width than its segments want (`width` below `implicitWidth`), they scroll
// sideways (drag, wheel or a thin bar), the current segment kept in view.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Item {
    id: strip
    property var labels: []
    // Per segment, whether it is shown (missing entries count as shown); hidden segments keep
    // their index.
    property var shown: []
    property int currentIndex: 0
    property bool selectsOnClick: true
    signal picked(int index)
    // Whether the segments are more than the strip's width and scroll.
    readonly property bool scrolls: flick.contentWidth > width - 2 + 0.5

    implicitWidth: row.naturalWidth + 2
    implicitHeight: track.height + (scrolls ? scrollBar.height + 2 : 0)

    // The track: its 1-pixel outline lies under the segments' edges.
    Rectangle {
        id: track
        objectName: "tabStripTrack"
        width: strip.width
        height: Math.max(32, row.height)
        radius: Theme.controlCornerRadius
        color: Theme.controlAltFillSecondary
        border.width: 1
        border.color: Theme.controlStroke
    }

    Flickable {
        id: flick
        width: strip.width
        height: strip.implicitHeight
        clip: strip.scrolls
        contentWidth: row.width
        contentHeight: row.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: strip.scrolls
        ScrollBar.horizontal: ScrollBar {
            id: scrollBar
            objectName: "segmentScrollBar"
            policy: strip.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }
        // A vertical wheel scrolls the segments sideways when they do not fit.
        WheelHandler {
            target: null
            enabled: strip.scrolls
            orientation: Qt.Vertical
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: (event) => {
                const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
                flick.contentX = Math.max(0, Math.min(flick.contentWidth - flick.width, flick.contentX - delta))
            }
        }

        Row {
            id: row
            // Bumped as the segments are made, so that the sum below is taken again.
            property int made: 0
            readonly property real naturalWidth: {
                let sum = made * 0
                for (let i = 0; i < segments.count; ++i) {
                    const item = segments.itemAt(i)
                    if (item && item.visible)
                        sum += item.implicitWidth
                }
                return sum
            }
            Repeater {
                id: segments
                model: strip.labels
                onItemAdded: row.made++
                onItemRemoved: row.made++
                delegate: AbstractButton {
                    id: segment
                    required property string modelData
                    required property int index
                    readonly property bool selected: strip.currentIndex === index
                    objectName: "segment" + index
                    visible: strip.shown[index] !== false
                    onVisibleChanged: row.made++
                    padding: 0
                    implicitWidth: Math.max(32, label.implicitWidth)
                    height: 32
                    text: modelData
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    onClicked: {
                        strip.picked(index)
                        if (strip.selectsOnClick)
                            strip.currentIndex = index
                    }

                    background: Rectangle {
                        objectName: "segmentRoot"
                        radius: Theme.controlCornerRadius
                        border.width: 1
                        color: !segment.enabled ? (segment.selected ? Theme.controlFillDisabled : "transparent")
                               : (segment.selected ? Theme.cardBackground : "transparent")
                        border.color: segment.visualFocus ? Theme.focusStroke
                                      : (!segment.enabled && segment.selected ? Theme.controlAltFillSecondary
                                         : (segment.selected ? Theme.controlElevationBorder : "transparent"))
                        Behavior on color { ColorAnimation { duration: 83 } }
                        // The hover layer, inset 3 pixels: hidden on the chosen and disabled ones.
                        Rectangle {
                            objectName: "segmentHover"
                            anchors.fill: parent
                            anchors.margins: 3
                            radius: Theme.controlCornerRadius
                            visible: !segment.selected && segment.enabled
                            color: segment.pressed ? Theme.subtleFillTertiary
                                   : (segment.hovered ? Theme.subtleFillSecondary : "transparent")
                            border.width: Theme.highContrast && segment.hovered ? 1 : 0
                            border.color: Theme.subtleOutline
                            scale: segment.pressed ? 0.96 : 1
                            Behavior on color { ColorAnimation { duration: 83 } }
                            Behavior on scale { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
                        }
                        // The pill: 16 by 3 under the chosen segment's text, 4 wide while pressed.
                        Rectangle {
                            objectName: "segmentPill"
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: segment.selected && segment.pressed ? 4 : 16
                            height: 3
                            radius: 1
                            color: Theme.accent
                            opacity: segment.selected ? 1 : 0
                            Behavior on width { NumberAnimation { duration: 167; easing.type: Easing.OutCubic } }
                        }
                    }
                    contentItem: Text {
                        id: label
                        textFormat: Text.PlainText
                        leftPadding: 11
                        rightPadding: 11
                        topPadding: 5
                        bottomPadding: 6
                        text: segment.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        color: !segment.enabled ? Theme.textDisabled
                               : (segment.pressed && !segment.selected ? Theme.textSecondary : Theme.textPrimary)
                    }
                }
            }
        }
    }

    function showCurrent() {
        const item = segments.itemAt(currentIndex)
        if (!item || !scrolls)
            return
        if (item.x < flick.contentX)
            flick.contentX = item.x
        else if (item.x + item.width > flick.contentX + flick.width)
            flick.contentX = item.x + item.width - flick.width
    }
    onCurrentIndexChanged: showCurrent()
    onWidthChanged: showCurrent()
}
