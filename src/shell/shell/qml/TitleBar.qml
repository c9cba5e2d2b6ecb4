// SPDX-License-Identifier: GPL-3.0-or-later
// Our title bar: the back button, the product icon and title, and the caption buttons. Dragging
// it moves the window; a double click maximises or restores it.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumora.Controls
import Lumora.Shell

Item {
    id: root
    required property var shell
    required property Window hostWindow
    // The account menu and the notices badge (an AccountMenuViewModel); none: no such buttons.
    property var account: null
    // Whether the back button of the navigation shows (while the frame can go back).
    property bool showsBack: true
    readonly property bool backShown: showsBack && shell.canGoBack

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: root.hostWindow.startSystemMove()
        onDoubleClicked: root.toggleMaximized()
    }

    function toggleMaximized() {
        if (hostWindow.visibility === Window.Maximized)
            hostWindow.showNormal()
        else
            hostWindow.showMaximized()
    }

    AbstractButton {
        id: back
        objectName: "backButton"
        visible: root.backShown
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        hoverEnabled: true
        Accessible.name: text
        text: Texts.text("Back")
        onClicked: root.shell.goBack()
        ToolTip.visible: hovered
        ToolTip.text: text
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: back.hovered ? Theme.subtleFillHover : "transparent"
            border.width: back.visualFocus ? 2 : 0
            border.color: Theme.focusStroke
        }
        contentItem: Item {
            Icon { anchors.centerIn: parent; width: 16; height: 16; key: "back"; color: Theme.textPrimary }
        }
    }

    Image {
        id: appIcon
        objectName: "appIcon"
        x: root.backShown ? 48 : 18
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        sourceSize.width: 24
        sourceSize.height: 24
        source: "qrc:/Lumora/Controls/images/AppLogo_24.png"
        // Owned by the item, not Qt's process-wide image cache, which is never freed at exit.
        cache: false
        smooth: true
    }
    Text {
        objectName: "windowTitle"
        textFormat: Text.PlainText
        anchors.left: appIcon.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.hostWindow.title
        color: Theme.textPrimary
        font.pixelSize: Theme.captionSize
    }

    // The notices button and the account button (with its menu), when the window has them.
    Row {
        id: actions
        objectName: "titleBarActions"
        visible: !!root.account
        anchors.right: captions.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        AbstractButton {
            id: notices
            objectName: "noticesButton"
            width: 40
            height: 40
            hoverEnabled: true
            text: Texts.text("Notice")
            Accessible.name: text
            onClicked: noticesFlyout.open()
            background: Rectangle {
                radius: Theme.controlCornerRadius
                color: notices.hovered ? Theme.subtleFillHover : "transparent"
                border.width: notices.visualFocus ? 2 : 0
                border.color: Theme.focusStroke
            }
            contentItem: Item {
                Icon { anchors.centerIn: parent; width: 20; height: 20; key: "bell"; color: Theme.textPrimary }
                Rectangle {
                    objectName: "noticesBadge"
                    visible: !!root.account && root.account.hasUnreadNotices
                    x: parent.width / 2 + 4
                    y: parent.height / 2 - 12
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.critical
                }
            }
            // The notices flyout (the account module's view); the notices count as read once
            // it is shown. It lies in the window's overlay below the bell and keeps inside the
            // window at every size: its size is the window's business, never its content's, and
            // its view exists only while it is open.
            Popup {
                id: noticesFlyout
                objectName: "noticesFlyout"
                parent: root.hostWindow ? root.hostWindow.contentItem : null
                readonly property int gap: 8
                readonly property real room: parent ? parent.height - y - gap : 0
                readonly property bool hasNotices: !!root.account && !!root.account.notices && root.account.notices.count > 0
                // The bell's bottom right corner in the overlay, taken as the flyout opens.
                property point anchor: Qt.point(0, 0)
                width: Math.max(0, Math.min(408, (parent ? parent.width : 408) - 2 * gap))
                x: Math.max(gap, Math.min(anchor.x - width, (parent ? parent.width : 0) - width - gap))
                y: anchor.y
                height: Math.max(0, Math.min(hasNotices ? 520 : 96, room))
                padding: 4
                // Escape closes it, as a click beside it does.
                focus: true
                onAboutToShow: anchor = notices.mapToItem(parent, notices.width, notices.height)
                onOpened: if (root.account) root.account.markNoticesRead()
                background: Rectangle {
                    color: Theme.dialogBackground
                    border.color: Theme.cardBorder
                    radius: Theme.overlayCornerRadius
                }
                contentItem: Loader { // qmllint disable deferred-property-id
                    objectName: "noticesFlyoutContent"
                    active: noticesFlyout.visible
                    source: "qrc:/Lumora/Account/NoticeFlyout.qml"
                    onLoaded: item.noticeService = Qt.binding(function() { return root.account ? root.account.notices : null })
                }
            }
        }
        AbstractButton {
            id: accountButton
            objectName: "accountButton"
            width: 40
            height: 40
            hoverEnabled: true
            text: Texts.text("PersonalCenter")
            Accessible.name: text
            onClicked: accountMenu.open()
            background: Rectangle {
                radius: Theme.controlCornerRadius
                color: accountButton.hovered ? Theme.subtleFillHover : "transparent"
                border.width: accountButton.visualFocus ? 2 : 0
                border.color: Theme.focusStroke
            }
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 32
                    height: 32
                    radius: 16
                    color: Theme.controlFill
                    clip: true
                    Image {
                        anchors.fill: parent
                        visible: !!root.account && root.account.avatarPath.length > 0
                        source: visible ? "file:" + root.account.avatarPath : ""
                        sourceSize.width: 36
                        fillMode: Image.PreserveAspectCrop
                    }
                    Icon {
                        anchors.centerIn: parent
                        visible: !root.account || root.account.avatarPath.length === 0
                        width: 20
                        height: 20
                        key: "person"
                        color: Theme.textSecondary
                    }
                }
            }
            // The account menu below its button; it keeps the flyouts' gap to the window's edges,
            // and its entries scroll where the window is too short for them all.
            Popup {
                id: accountMenu
                objectName: "accountMenu"
                readonly property int gap: 8
                // The window's height below the button, taken as the menu opens.
                property real room: 0
                y: accountButton.height
                x: accountButton.width - width
                height: Math.max(0, Math.min(implicitHeight, room))
                padding: 4
                // Escape closes it, as a click beside it does.
                focus: true
                onAboutToShow: {
                    const window = accountButton.Window.window
                    room = window ? window.height - accountButton.mapToItem(null, 0, accountButton.height).y - gap
                                  : implicitHeight
                }
                background: Rectangle {
                    color: Theme.dialogBackground
                    border.color: Theme.cardBorder
                    radius: Theme.overlayCornerRadius
                }
                contentItem: Flickable { // qmllint disable deferred-property-id
                    objectName: "accountMenuEntries"
                    implicitWidth: entries.implicitWidth
                    implicitHeight: entries.implicitHeight
                    contentHeight: entries.implicitHeight
                    clip: contentHeight > height
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    Column {
                        id: entries
                        spacing: 2
                        Repeater {
                            model: root.account ? root.account.entries : []
                            delegate: AbstractButton {
                                id: entry
                                required property var modelData
                                objectName: "accountEntry:" + modelData.action
                                readonly property bool isHeader: modelData.kind === "header"
                                readonly property bool isSeparator: modelData.kind === "separator"
                                width: 240
                                height: isSeparator ? 9 : (isHeader ? 72 : 36)
                                enabled: !isSeparator && modelData.action.length > 0
                                hoverEnabled: true
                                text: modelData.text
                                onClicked: {
                                    accountMenu.close()
                                    root.account.activate(modelData.action)
                                }
                                background: Rectangle {
                                    radius: Theme.controlCornerRadius
                                    color: entry.hovered && entry.enabled ? Theme.subtleFillHover : "transparent"
                                    Rectangle {
                                        visible: entry.isSeparator
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: parent.width
                                        height: 1
                                        color: Theme.cardBorder
                                    }
                                }
                                contentItem: Row { // qmllint disable deferred-property-id
                                    visible: !entry.isSeparator
                                    leftPadding: 8
                                    spacing: 12
                                    Rectangle {
                                        visible: entry.isHeader
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 56
                                        height: 56
                                        radius: 28
                                        color: Theme.controlFill
                                        Icon { anchors.centerIn: parent; width: 32; height: 32; key: "person"; color: Theme.textSecondary }
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.verticalCenter: parent.verticalCenter
                                        // Within the menu, however long the nickname the service sent.
                                        width: Math.min(implicitWidth, entry.width - x - 8
                                                        - (sponsorBadge.visible ? sponsorBadge.width + parent.spacing : 0))
                                        elide: Text.ElideRight
                                        text: entry.text
                                        color: entry.modelData.critical ? Theme.critical : Theme.textPrimary
                                        font.pixelSize: entry.isHeader ? Theme.bodySize + 2 : Theme.bodySize
                                        font.weight: entry.isHeader ? Font.DemiBold : Font.Normal
                                    }
                                    Rectangle {
                                        id: sponsorBadge
                                        visible: entry.modelData.sponsor.length > 0
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: sponsorText.implicitWidth + 10
                                        height: sponsorText.implicitHeight + 4
                                        radius: 4
                                        gradient: Gradient {
                                            orientation: Gradient.Horizontal
                                            GradientStop { position: 0; color: "#FF453A94" }
                                            GradientStop { position: 1; color: "#FFF43B47" }
                                        }
                                        Text {
                                            id: sponsorText
                                            textFormat: Text.PlainText
                                            anchors.centerIn: parent
                                            text: entry.modelData.sponsor
                                            color: "white"
                                            font.pixelSize: 10
                                        }
                                    }
                                }
                            }
                        }
                }
                }
            }
        }
    }

    Row {
        id: captions
        anchors.right: parent.right
        anchors.top: parent.top
        readonly property bool maximized: root.hostWindow !== null && root.hostWindow.visibility === Window.Maximized
        // Full screen has no caption strip.
        visible: root.hostWindow === null || root.hostWindow.visibility !== Window.FullScreen
        // The buttons take the bar's whole height: their glyphs sit on the line of the title,
        // the bell and the account button.
        CaptionButton {
            height: root.height
            iconKey: "minimize"
            text: Texts.text("Minimize")
            onClicked: root.hostWindow.showMinimized()
        }
        CaptionButton {
            objectName: "maximizeButton"
            height: root.height
            iconKey: captions.maximized ? "restore" : "maximize"
            text: Texts.text(captions.maximized ? "Restore" : "Maximize")
            onClicked: root.toggleMaximized()
        }
        CaptionButton {
            objectName: "closeButton"
            height: root.height
            iconKey: "close"
            closeButton: true
            text: Texts.text("Close")
            onClicked: root.hostWindow.close()
        }
    }
}
