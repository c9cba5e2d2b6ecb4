// SPDX-License-Identifier: GPL-3.0-or-later
// Pages of which one shows, each filling the carousel. With `animeSlide` (the default) a change of
// `currentIndex` slides the old page out and the new one in sideways, both over 250 ms at an even
// pace (towards the left when moving forward); without it the new page simply replaces the old.
import QtQuick
import Lumora.Controls

Item {
    id: carousel
    property int currentIndex: 0
    property bool animeSlide: true
    readonly property int count: holder.children.length
    readonly property bool sliding: slide.running
    default property alias pages: holder.data
    clip: true

    Item {
        id: holder
        anchors.fill: parent
        onChildrenChanged: carousel.place()
    }

    property int shownIndex: -1
    function place() {
        slide.stop()
        for (let i = 0; i < holder.children.length; ++i) {
            const page = holder.children[i]
            page.width = Qt.binding(function() { return carousel.width })
            page.height = Qt.binding(function() { return carousel.height })
            page.x = 0
            page.visible = i === currentIndex
        }
        shownIndex = currentIndex
    }
    onCurrentIndexChanged: {
        const from = holder.children[shownIndex]
        const to = holder.children[currentIndex]
        if (!animeSlide || from === undefined || to === undefined || from === to || width <= 0) {
            place()
            return
        }
        slide.stop()
        for (let i = 0; i < holder.children.length; ++i) {
            holder.children[i].visible = i === shownIndex
            holder.children[i].x = 0
        }
        const forward = currentIndex > shownIndex
        outgoing.target = from
        outgoing.to = forward ? -width : width
        incoming.target = to
        incoming.from = forward ? width : -width
        from.x = 0
        to.x = incoming.from
        to.visible = true
        shownIndex = currentIndex
        slide.start()
    }
    ParallelAnimation {
        id: slide
        NumberAnimation { id: outgoing; property: "x"; from: 0; duration: 250; easing.type: Easing.Linear }
        NumberAnimation { id: incoming; property: "x"; to: 0; duration: 250; easing.type: Easing.Linear }
        onFinished: carousel.place()
    }
}
