// SPDX-License-Identifier: GPL-3.0-or-later
// The tab strip of a page whose tabs open and close: one tab for each entry of `tabs`
// ({text, icon, closable}; the icon a key of the icon table, or none), the chosen one
// (`currentIndex`) raised as a card with the accent line under it; a close button on each
// closable tab; the add button after the last tab; and, while the tabs are wider than the strip,
// a scroll button at either end that brings the earlier or the later tabs into sight (held down,
// it goes on). The chosen tab is scrolled into sight. The strip decides nothing: a click asks
// with tabClicked, closeRequested or addRequested (with the add button, to open a menu at it).
// Tabs are "documentTab<index>", their close buttons "closeTab<index>", the add button `addName`.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: view
    property var tabs: []
    property int currentIndex: -1
    property bool addEnabled: true
    property string addName: "addTab"
    signal tabClicked(int index)
    signal closeRequested(int index)
    signal addRequested(Item button)
    readonly property bool scrolls: strip.contentWidth > strip.width + 0.5

    implicitHeight: 36
    implicitWidth: strip.contentWidth + addButton.implicitWidth + 8

    onCurrentIndexChanged: Qt.callLater(() => {
        if (currentIndex >= 0 && currentIndex < strip.count)
            strip.reveal(currentIndex)
    })

    component ScrollButton: AbstractButton {
        id: arrow
        required property bool forward
        autoRepeat: true
        autoRepeatDelay: 400
        autoRepeatInterval: 150
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        enabled: forward ? !strip.atEnd : !strip.atStart
        implicitWidth: 24
        Layout.fillHeight: true
        Accessible.name: forward ? Texts.text("TabView_ScrollForward") : Texts.text("TabView_ScrollBack")
        onClicked: strip.scrollBy(forward ? 1 : -1)
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: arrow.down ? Theme.subtleFillTertiary : (arrow.hovered && arrow.enabled ? Theme.subtleFillSecondary : "transparent")
        }
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                width: 12
                height: 12
                key: "chevronRight"
                rotation: arrow.forward ? 0 : 180
                color: arrow.enabled ? Theme.textPrimary : Theme.textDisabled
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 2

        ScrollButton {
            objectName: "ScrollDecreaseButton"
            forward: false
            visible: view.scrolls
        }
        // The tabs in a row that scrolls sideways: every tab is made, so the row's width and both
        // of its ends are exact and the scroll buttons reach them.
        Flickable {
            id: strip
            objectName: "documentTabs"
            readonly property int count: tabRepeater.count
            readonly property real endX: Math.max(0, contentWidth - width)
            readonly property bool atStart: contentX <= 0.5
            readonly property bool atEnd: contentX >= endX - 0.5
            Layout.fillWidth: true
            Layout.fillHeight: true
            // As wide as its tabs where there is room, narrower (scrolling) where there is not.
            Layout.preferredWidth: Math.ceil(contentWidth)
            Layout.maximumWidth: Math.ceil(contentWidth)
            contentWidth: tabRow.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            onEndXChanged: if (contentX > endX) contentX = endX
            function scrollTo(target) {
                scrollAnimation.to = Math.max(0, Math.min(endX, target))
                scrollAnimation.restart()
            }
            // By about one tab, eased.
            function scrollBy(direction) {
                scrollTo((scrollAnimation.running ? scrollAnimation.to : contentX) + direction * Math.max(80, width / 3))
            }
            // The whole tab in sight, scrolled no further than needed.
            function reveal(index) {
                const tab = tabRepeater.itemAt(index)
                if (!tab)
                    return
                if (tab.x < contentX)
                    scrollTo(tab.x)
                else if (tab.x + tab.width > contentX + width)
                    scrollTo(tab.x + tab.width - width)
            }
            NumberAnimation { id: scrollAnimation; target: strip; property: "contentX"; duration: 150; easing.type: Easing.OutCubic }

            Row {
                id: tabRow
                height: strip.height
                spacing: 4
                Repeater {
                    id: tabRepeater
                    model: view.tabs
                    delegate: AbstractButton {
                        id: tab
                        required property var modelData
                        required property int index
                        readonly property bool current: index === view.currentIndex
                        readonly property bool closable: modelData.closable === true
                        objectName: "documentTab" + index
                        height: strip.height
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        leftPadding: 12
                        rightPadding: closable ? 4 : 12
                        implicitWidth: Math.ceil(implicitContentWidth + leftPadding + rightPadding)
                        text: modelData.text
                        Accessible.role: Accessible.PageTab
                        Accessible.name: text
                        Accessible.selected: current
                        onClicked: view.tabClicked(index)
                        background: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: tab.current ? Theme.cardBackground
                                               : (tab.down ? Theme.subtleFillTertiary : (tab.hovered ? Theme.subtleFillSecondary : "transparent"))
                            border.width: tab.visualFocus ? 2 : 1
                            border.color: tab.visualFocus ? Theme.focusStroke : (tab.current ? Theme.cardBorder : "transparent")
                            Rectangle {
                                visible: tab.current
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.max(0, parent.width - 16)
                                height: 3
                                radius: 1.5
                                color: Theme.accent
                            }
                        }
                        contentItem: RowLayout {
                            spacing: 6
                            Icon {
                                objectName: "documentTabIcon" + tab.index
                                visible: !!tab.modelData.icon
                                key: tab.modelData.icon || "page"
                                color: Theme.textPrimary
                                implicitWidth: 16
                                implicitHeight: 16
                                Layout.alignment: Qt.AlignVCenter
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: tab.text
                                color: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                font.weight: tab.current ? Font.DemiBold : Font.Normal
                                Layout.alignment: Qt.AlignVCenter
                            }
                            TransparentButton {
                                objectName: "closeTab" + tab.index
                                visible: tab.closable
                                glyph: "cancel"
                                glyphSize: 10
                                focusPolicy: Qt.NoFocus
                                implicitWidth: 24
                                implicitHeight: 24
                                Accessible.name: Texts.text("Close")
                                Layout.alignment: Qt.AlignVCenter
                                onClicked: view.closeRequested(tab.index)
                            }
                        }
                    }
                }
            }
        }
        ScrollButton {
            objectName: "ScrollIncreaseButton"
            forward: true
            visible: view.scrolls
        }
        TransparentButton {
            id: addButton
            objectName: view.addName
            glyph: "add"
            glyphSize: 14
            enabled: view.addEnabled
            implicitWidth: 36
            Layout.fillHeight: true
            Accessible.name: Texts.text("Add")
            onClicked: view.addRequested(addButton)
        }
        Item { Layout.fillWidth: true }
    }
}
