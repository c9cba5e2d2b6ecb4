// SPDX-License-Identifier: GPL-3.0-or-later
// The main view: the title bar across the top, the navigation pane at the left with the menu
// tabs and the footer tabs, and the page frame.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Lumora.Controls
import Lumora.Shell

Item {
    id: root
    required property var shell
    required property Window hostWindow

    // One menu tab of the navigation pane, for the menu tabs and the footer tabs alike.
    Component {
        id: tabDelegate
        NavItem {
            required property var modelData
            objectName: "tab:" + modelData.id
            text: modelData.name
            iconKey: modelData.icon
            selected: modelData.page !== "" && root.shell.selectedPage === modelData.page
            onClicked: root.shell.navigate(modelData.page)
        }
    }

    // Navigation pane.
    Rectangle {
        id: pane
        width: Theme.navPaneWidth
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        color: Theme.chromeBackground

        // The menu tabs scroll between the title bar and the footer tabs when they are more than
        // the window's height holds: the wheel or a drag scrolls them, a thin bar shows where the
        // view is, and an arrow at the cut edge tells that more tabs lie there (a click on it
        // scrolls by one tab). The arrows have their own strips above and below the tabs while
        // the tabs overflow, so that they never cover a tab's caption.
        // The back button lives in the title bar: the tabs start right below it on every page.
        readonly property int tabsTop: Theme.titleBarHeight
        readonly property int hintHeight: 18
        // From the pane's own geometry, never from the scroller's height, which depends on it.
        readonly property int tabRoom: footerTabs.y - 4 - tabsTop
        readonly property bool tabsOverflow: tabColumn.height > tabRoom
        // While they overflow, the view holds only whole tabs: as many as fit between the arrows'
        // strips, and at least one; the view always rests on a tab's edge.
        readonly property int wholeTabsHeight: Theme.navItemMinHeight
            * Math.max(1, Math.floor((tabRoom - 2 * hintHeight) / Theme.navItemMinHeight))
        Flickable {
            id: tabScroller
            objectName: "menuTabScroller"
            anchors.top: parent.top
            anchors.topMargin: pane.tabsTop + (pane.tabsOverflow ? pane.hintHeight : 0)
            height: pane.tabsOverflow ? pane.wholeTabsHeight : Math.max(0, pane.tabRoom)
            width: parent.width
            clip: true
            contentHeight: tabColumn.height
            boundsBehavior: Flickable.StopAtBounds
            readonly property bool moreAbove: contentY > 1
            readonly property bool moreBelow: contentY + height < contentHeight - 1
            function scrollTo(y) {
                const step = Theme.navItemMinHeight
                const end = Math.max(0, contentHeight - height)
                contentY = Math.max(0, Math.min(end, Math.round(y / step) * step))
            }
            function scrollBy(delta) { scrollTo(contentY + delta) }
            // The selected tab, and the focused one, are scrolled into view.
            function reveal(item) {
                if (!item || contentHeight <= height)
                    return
                if (item.y < contentY)
                    scrollTo(item.y)
                else if (item.y + item.height > contentY + height)
                    scrollTo(item.y + item.height - height)
            }
            function revealSelected() {
                for (let i = 0; i < menuTabs.count; ++i) {
                    const item = menuTabs.itemAt(i)
                    if (item && item.selected)
                        reveal(item)
                }
            }
            // A wheel or a drag ends on a tab's edge; a new height keeps the selected tab in view.
            onMovementEnded: scrollTo(contentY)
            onHeightChanged: Qt.callLater(revealSelected)
            onContentHeightChanged: Qt.callLater(revealSelected)
            ScrollBar.vertical: ScrollBar {
                policy: tabScroller.contentHeight > tabScroller.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                width: 3
                padding: 0
                contentItem: Rectangle { radius: 1.5; color: Theme.controlStrongStroke; opacity: 0.6 }
                background: Item {}
            }
            Column {
                id: tabColumn
                objectName: "menuTabs"
                Repeater {
                    id: menuTabs
                    model: root.shell.tabs
                    delegate: tabDelegate
                    onItemAdded: function(index, item) {
                        item.selectedChanged.connect(function() { if (item.selected) tabScroller.reveal(item) })
                        // A tab that Tab focuses comes into sight as well.
                        item.activeFocusChanged.connect(function() { if (item.activeFocus) tabScroller.reveal(item) })
                    }
                }
            }
        }
        Repeater {
            model: [
                { "name": "navScrollUp", "up": true },
                { "name": "navScrollDown", "up": false }
            ]
            delegate: Rectangle {
                id: hint
                required property var modelData
                objectName: modelData.name
                visible: modelData.up ? tabScroller.moreAbove : tabScroller.moreBelow
                width: pane.width
                height: pane.hintHeight
                y: modelData.up ? tabScroller.y - height : tabScroller.y + tabScroller.height
                color: "transparent"
                Icon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    key: "chevronRight"
                    rotation: hint.modelData.up ? -90 : 90
                    color: hintArea.containsMouse ? Theme.textPrimary : Theme.textSecondary
                }
                MouseArea {
                    id: hintArea
                    anchors.fill: parent
                    hoverEnabled: true
                    Accessible.role: Accessible.Button
                    Accessible.name: hint.modelData.up ? Texts.text("Shell_MoreTabsAbove", "More tabs above")
                                                       : Texts.text("Shell_MoreTabsBelow", "More tabs below")
                    onClicked: tabScroller.scrollBy(hint.modelData.up ? -Theme.navItemMinHeight : Theme.navItemMinHeight)
                }
            }
        }
        Column {
            id: footerTabs
            objectName: "footerTabs"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            Repeater {
                model: root.shell.footerTabs
                delegate: tabDelegate
            }
        }
    }

    // Page frame: a card with a rounded top-left corner, below the title bar.
    Rectangle {
        id: frame
        objectName: "frame"
        anchors.left: pane.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: Theme.titleBarHeight
        anchors.bottom: parent.bottom
        color: Theme.frameBackground
        border.color: Theme.cardBorder
        radius: Theme.overlayCornerRadius
        Rectangle { // squares the corners other than the top-left one
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: parent.width - Theme.overlayCornerRadius
            color: parent.color
            Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: Theme.cardBorder }
        }
        Rectangle {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.top: parent.top
            anchors.topMargin: Theme.overlayCornerRadius
            width: Theme.overlayCornerRadius
            color: parent.color
            Rectangle { anchors.left: parent.left; height: parent.height; width: 1; color: Theme.cardBorder }
        }
        // The page, brought in with the navigation's transition.
        Item {
            anchors.fill: parent
            clip: true
            Item {
                id: page
                objectName: "page"
                width: parent.width
                height: parent.height
                // A plugin's page with its view model, or the placeholder with the page's title.
                Loader {
                    id: pluginPage
                    objectName: "pluginPage"
                    anchors.fill: parent
                    active: root.shell.currentView.toString() !== ""
                    source: root.shell.currentView
                    onStatusChanged: {
                        if (status === Loader.Error)
                            root.shell.reportNavigationFailure(source)
                    }
                    onLoaded: {
                        if ("viewModel" in item)
                            item.viewModel = Qt.binding(function() { return root.shell.currentViewModel })
                        // A page that lists other pages opens them sliding in from the right.
                        if (item.openTool)
                            item.openTool.connect(function(pageType) { root.shell.navigateTo(pageType, 2) })
                    }
                }
                EmptyPage {
                    anchors.fill: parent
                    visible: !pluginPage.active
                    title: root.shell.currentTitle
                }
            }
        }
        Connections {
            target: root.shell
            function onCurrentPageChanged() { transition.play(root.shell.transition) }
        }
        ParallelAnimation {
            id: transition
            property real fromX: 0
            property real fromY: 0
            property real fromScale: 1
            property real fromOpacity: 1
            property int length: 0
            // 1..4 slide in by 56 pixels from the left, right, above, below; 5 drill-in; 6 the
            // entrance rising from 100 pixels below; any other kind none.
            function play(kind) {
                stop()
                fromX = kind === 1 ? -56 : (kind === 2 ? 56 : 0)
                fromY = kind === 3 ? -56 : (kind === 4 ? 56 : (kind === 6 ? 100 : 0))
                fromScale = kind === 5 ? 0.94 : 1
                fromOpacity = kind >= 1 && kind <= 6 ? 0 : 1
                length = kind >= 1 && kind <= 6 ? (kind === 6 ? 333 : 250) : 0
                if (length === 0) {
                    page.x = 0; page.y = 0; page.scale = 1; page.opacity = 1
                    return
                }
                start()
            }
            NumberAnimation { target: page; property: "x"; from: transition.fromX; to: 0; duration: transition.length; easing.type: Easing.OutCubic }
            NumberAnimation { target: page; property: "y"; from: transition.fromY; to: 0; duration: transition.length; easing.type: Easing.OutCubic }
            NumberAnimation { target: page; property: "scale"; from: transition.fromScale; to: 1; duration: transition.length; easing.type: Easing.OutCubic }
            NumberAnimation { target: page; property: "opacity"; from: transition.fromOpacity; to: 1; duration: transition.length; easing.type: Easing.OutCubic }
        }
    }

    // The title bar's strip beside the pane (the pane's own fill lies under its left end).
    Rectangle {
        anchors.left: pane.right
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.titleBarHeight
        visible: Theme.backgroundLayer
        color: Theme.chromeBackground
    }
    TitleBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.titleBarHeight
        shell: root.shell
        hostWindow: root.hostWindow
        account: root.shell.account
    }
}
