// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel's view: the network-routing switch with its status and, while a session runs,
// its elapsed time and traffic; the saved Steam accounts; "open the main panel"; the Steam
// action; the authenticator's codes and the plugins' further actions, each a menu; quit. Every
// decision lies with the panel and its view model.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Lumora.Controls
import Lumora.Shell

ApplicationWindow {
    id: window
    required property var panel
    required property var model

    function tr(key) { return Texts.text(key) }

    title: tr("Tray_QuickActions")
    width: 296
    height: Math.min(card.implicitHeight, maximumHeight)
    maximumHeight: 384
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    // Opaque: without a compositor a transparent window shows black around the rounded card.
    color: Theme.windowBackground
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    // Where every row's icon starts and where its text starts, so that the routing switch, the
    // session's figures and the menu rows line up in one column.
    readonly property int rowInset: 15
    readonly property int rowTextInset: rowInset + 16 + 8

    // One row of the panel: an icon and a label, the whole width.
    component MenuRow: AbstractButton {
        id: row
        property string iconKey: "page"
        property string trailing: ""
        // A disclosure or a menu: a chevron at the end, pointing down while open.
        property bool chevron: false
        Layout.fillWidth: true
        implicitHeight: 30
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: row.down ? Theme.subtleFillPressed : (row.hovered || row.checked ? Theme.subtleFillHover : "transparent")
            border.width: row.visualFocus ? 2 : (row.hovered && Theme.highContrast ? 1 : 0)
            border.color: row.visualFocus ? Theme.focusStroke : Theme.subtleOutline
        }
        contentItem: RowLayout {
            spacing: 8
            Item { implicitWidth: window.rowInset - 8 }
            Icon { objectName: "rowIcon"; implicitWidth: 16; implicitHeight: 16; key: row.iconKey; color: Theme.textPrimary }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: row.text
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
            }
            Label {
                textFormat: Text.PlainText
                visible: text.length > 0
                text: row.trailing
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Icon {
                visible: row.chevron
                implicitWidth: 12
                implicitHeight: 12
                key: "chevronRight"
                rotation: row.checked ? 90 : 0
                color: Theme.textSecondary
            }
            Item { implicitWidth: 9 }
        }
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 3
        Layout.bottomMargin: 3
        implicitHeight: 1
        color: Theme.cardBorder
    }

    // An action menu, above its button with the right edges aligned; its entries are built from
    // the view model's entries (buildMenu). A sub-menu carries the entry it shows.
    component ActionMenu: Menu {
        id: actionMenu
        property var entry: null
        topPadding: 4
        bottomPadding: 4
        delegate: ActionItem {}
        background: Rectangle {
            implicitWidth: 200
            color: Theme.dialogBackground
            border.width: 1
            border.color: Theme.cardBorder
            radius: Theme.overlayCornerRadius
        }
        Component.onCompleted: Theme.applyPalette(actionMenu)
    }

    // A leaf of an action menu: runs its action, and the panel closes after; usable and checked
    // as its entry says (a click never sets the mark itself). The authenticator's codes have the
    // copy look: the copy icon, the name also as tooltip.
    component TrayAction: Action {
        id: trayAction
        required property var entry
        property bool tokenLook: false
        text: entry.name
        enabled: entry.enabled
        checkable: entry.checkable
        checked: entry.checked
        onTriggered: {
            trayAction.checked = Qt.binding(() => trayAction.entry.checked)
            window.panel.runAction(entry.actionId)
        }
    }

    // The item of a leaf (its action) or of a sub-menu, shown as its entry says.
    component ActionItem: MenuItem {
        id: actionItem
        readonly property bool tokenLook: !!action && action.tokenLook === true
        readonly property var entry: action ? action.entry : (subMenu ? subMenu.entry : null)
        visible: !entry || entry.shown
        enabled: !entry || entry.enabled
        implicitWidth: Math.max(200, contentItem.implicitWidth + leftPadding + rightPadding)
        // By the entry, not by the item's visibility, which is false while its menu is closed.
        implicitHeight: !entry || entry.shown ? 30 : 0
        leftPadding: 10
        rightPadding: subMenu ? 28 : 10
        Accessible.name: text
        ToolTip.text: text
        ToolTip.visible: tokenLook && hovered
        ToolTip.delay: 500
        background: Rectangle {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            radius: Theme.controlCornerRadius
            color: actionItem.down ? Theme.subtleFillPressed : (actionItem.highlighted ? Theme.subtleFillHover : "transparent")
            border.width: actionItem.visualFocus ? 2 : 0
            border.color: Theme.focusStroke
        }
        // The theme's check mark, drawn, while the entry is checked.
        indicator: null
        contentItem: RowLayout {
            spacing: 8
            Icon {
                objectName: "checkMark"
                visible: actionItem.checkable
                opacity: actionItem.checked ? 1 : 0
                implicitWidth: 14
                implicitHeight: 14
                key: "check"
                color: Theme.textPrimary
            }
            Icon {
                visible: actionItem.tokenLook
                implicitWidth: 14
                implicitHeight: 14
                key: "copy"
                color: Theme.textPrimary
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: actionItem.tokenLook ? 220 : -1
                text: actionItem.text
                elide: Text.ElideRight
                color: actionItem.enabled ? Theme.textPrimary : Theme.textSecondary
                font.pixelSize: Theme.bodySize
            }
        }
    }

    Component { id: actionMenuFactory; ActionMenu {} }
    Component { id: actionFactory; TrayAction {} }

    // A menu of `entries` under `owner`: sub-menus for entries with sub-entries (never with the
    // copy look), items for the others; null without entries.
    function buildMenu(owner, entries, tokenLook) {
        if (entries.length === 0)
            return null
        const menu = actionMenuFactory.createObject(owner)
        for (const entry of entries) {
            if (entry.children.length > 0) {
                const sub = buildMenu(menu, entry.children, false)
                sub.title = entry.name
                sub.entry = entry
                menu.addMenu(sub)
            } else {
                menu.addAction(actionFactory.createObject(menu, { entry: entry, tokenLook: tokenLook }))
            }
        }
        return menu
    }

    function rebuildActionMenus() {
        for (const button of [localTokensButton, pluginActionsButton]) {
            if (button.actionMenu) {
                button.actionMenu.close()
                button.actionMenu.destroy()
            }
        }
        localTokensButton.actionMenu = buildMenu(localTokensButton, model.tokenActions, true)
        pluginActionsButton.actionMenu = buildMenu(pluginActionsButton, model.pluginActions, false)
    }

    function openActionMenu(button) {
        const menu = button.actionMenu
        if (!menu)
            return
        // Bound: the menu's size is known only once it lays out its items.
        menu.x = Qt.binding(() => button.width - menu.width)
        menu.y = Qt.binding(() => -menu.height)
        menu.open()
    }

    Connections {
        target: window.model
        function onOtherActionsChanged() { window.rebuildActionMenus() }
    }
    Component.onCompleted: rebuildActionMenus()

    component Caption: Label {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        elide: Text.ElideRight
    }

    // A traffic figure: the current rate and the session's total, explained in its tooltip.
    component TrafficValue: Caption {
        id: figure
        Layout.alignment: Qt.AlignRight
        font.weight: Font.DemiBold
        ToolTip.text: window.tr("Tray_TrafficDetails")
        ToolTip.visible: figureHover.hovered
        ToolTip.delay: 500
        HoverHandler { id: figureHover }
    }

    Rectangle {
        id: card
        objectName: "trayPanel"
        anchors.fill: parent
        implicitHeight: content.implicitHeight + 2 * 6 + 2
        radius: Theme.overlayCornerRadius
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.cardBorder
        focus: true
        Keys.onEscapePressed: window.panel.dismiss(true)

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 7
            spacing: 4

            // Network routing: the switch follows the state the accelerator reports.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: window.rowInset
                Layout.rightMargin: 9
                spacing: 8
                Icon { objectName: "routingIcon"; implicitWidth: 16; implicitHeight: 16; key: "globe"; color: Theme.textPrimary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label { textFormat: Text.PlainText; text: window.tr("CommunityFix"); color: Theme.textPrimary; font.pixelSize: Theme.bodySize; elide: Text.ElideRight; Layout.fillWidth: true }
                    Caption { objectName: "accelerationStatus"; text: window.model.accelerationStatus; Layout.fillWidth: true }
                }
                ToggleSwitch {
                    objectName: "accelerationSwitch"
                    styleClass: "OnlySwitch"
                    Accessible.name: window.tr("CommunityFix")
                    checked: window.model.isAccelerationOn
                    enabled: window.model.canToggleAcceleration
                    onToggleRequested: window.model.toggleAcceleration()
                }
            }
            GridLayout {
                objectName: "sessionMetrics"
                Layout.fillWidth: true
                Layout.leftMargin: window.rowTextInset
                Layout.rightMargin: 9
                visible: window.model.hasAccelerationSession
                columns: 2
                columnSpacing: 8
                rowSpacing: 2
                Caption { text: window.tr("Tray_AccelerationDuration") }
                Label { textFormat: Text.PlainText; Layout.alignment: Qt.AlignRight; text: window.model.accelerationDuration; color: Theme.textPrimary; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold }
                Caption { text: window.tr("UploadFlow") }
                TrafficValue { objectName: "uploadTrafficValue"; text: window.model.uploadTraffic }
                Caption { text: window.tr("DownloadFlow") }
                TrafficValue { objectName: "downloadTrafficValue"; text: window.model.downloadTraffic }
            }

            // The projects of the running session; opening them closes the accounts, and back.
            MenuRow {
                objectName: "projectsDisclosure"
                visible: window.model.hasAccelerationSession
                checkable: true
                checked: window.model.areProjectsExpanded
                onToggled: window.model.areProjectsExpanded = checked
                iconKey: "globe"
                chevron: true
                text: window.tr("Tray_AccelerationProjects")
                trailing: String(window.model.accelerationProjects.length)
            }
            Caption {
                objectName: "noActiveProjects"
                Layout.fillWidth: true
                Layout.leftMargin: window.rowTextInset
                Layout.rightMargin: 7
                Layout.topMargin: 3
                Layout.bottomMargin: 3
                visible: window.model.areProjectsExpanded && window.model.accelerationProjects.length === 0
                text: window.tr("Tray_NoActiveProjects")
            }
            ListView {
                objectName: "projectList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 172)
                visible: window.model.areProjectsExpanded && window.model.accelerationProjects.length > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                model: window.model.accelerationProjects
                delegate: Caption {
                    required property string modelData
                    width: ListView.view.width - window.rowTextInset - 8
                    x: window.rowTextInset
                    topPadding: 3
                    bottomPadding: 3
                    text: modelData
                    ToolTip.text: modelData
                    ToolTip.visible: projectHover.hovered && truncated
                    HoverHandler { id: projectHover }
                }
            }

            MenuRow {
                objectName: "accountsDisclosure"
                visible: window.model.hasAccountGroup
                checkable: true
                checked: window.model.areAccountsExpanded
                onToggled: window.model.areAccountsExpanded = checked
                iconKey: "person"
                chevron: true
                text: window.tr("SteamAccount")
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: window.model.areAccountsExpanded
                spacing: 1
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 7
                    visible: window.model.hasNoAccounts || window.model.canRefreshAccounts
                    spacing: 4
                    Caption {
                        objectName: "accountStatus"
                        Layout.fillWidth: true
                        topPadding: 3
                        bottomPadding: 3
                        visible: window.model.hasNoAccounts
                        text: window.model.accountStatusText
                        ToolTip.text: text
                        ToolTip.visible: statusHover.hovered && truncated
                        HoverHandler { id: statusHover }
                    }
                    AbstractButton {
                        id: retryButton
                        objectName: "retryAccountsButton"
                        visible: window.model.canRefreshAccounts
                        implicitWidth: 28
                        implicitHeight: 28
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: window.tr("Retry")
                        ToolTip.text: window.tr("Retry")
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        onClicked: window.model.refreshAccounts()
                        background: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: retryButton.down ? Theme.subtleFillPressed : (retryButton.hovered ? Theme.subtleFillHover : "transparent")
                            border.width: retryButton.visualFocus ? 2 : 0
                            border.color: Theme.focusStroke
                        }
                        contentItem: Item {
                            Icon { anchors.centerIn: parent; width: 14; height: 14; key: "refresh"; color: Theme.textPrimary }
                        }
                    }
                }
                ListView {
                    objectName: "accountList"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(contentHeight, 172)
                    visible: !window.model.hasNoAccounts
                    clip: true
                    spacing: 1
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    model: window.model.accounts
                    delegate: AbstractButton {
                        id: account
                        required property var modelData
                        required property int index
                        width: ListView.view.width
                        implicitHeight: Math.max(33, accountContent.implicitHeight + 4)
                        leftPadding: 6
                        rightPadding: 6
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        text: modelData.name
                        Accessible.name: modelData.name
                        ToolTip.text: modelData.name
                        ToolTip.visible: hovered
                        ToolTip.delay: 500
                        onClicked: window.model.switchAccount(index)
                        background: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: account.down ? Theme.subtleFillPressed : (account.hovered ? Theme.subtleFillHover : "transparent")
                            border.width: account.visualFocus ? 2 : 0
                            border.color: Theme.focusStroke
                        }
                        contentItem: RowLayout {
                            id: accountContent
                            spacing: 8
                            Rectangle {
                                implicitWidth: 24
                                implicitHeight: 24
                                radius: 6
                                color: Theme.subtleFillHover
                                clip: true
                                Icon { anchors.centerIn: parent; width: 12; height: 12; key: "person"; color: Theme.textPrimary }
                                // The account's picture over the person, once it has loaded.
                                Image {
                                    objectName: "accountAvatar"
                                    anchors.fill: parent
                                    source: Pictures.remote(account.modelData.avatarUrl)
                                    sourceSize.width: 24
                                    fillMode: Image.PreserveAspectCrop
                                    asynchronous: true
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0
                                Label {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: account.modelData.name
                                    elide: Text.ElideRight
                                    font.weight: Font.DemiBold
                                    font.pixelSize: Theme.bodySize
                                    color: account.modelData.isCurrent ? Theme.textPrimary : Theme.textSecondary
                                }
                                Caption {
                                    objectName: "accountDetail"
                                    Layout.fillWidth: true
                                    visible: account.modelData.hasDetail
                                    text: account.modelData.detail
                                }
                            }
                            Rectangle {
                                visible: account.modelData.isCurrent
                                implicitWidth: currentBadge.implicitWidth + 10
                                implicitHeight: currentBadge.implicitHeight + 4
                                radius: 5
                                color: Theme.subtleFillHover
                                Label {
                                    id: currentBadge
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: window.tr("Tray_CurrentAccount")
                                    font.pixelSize: 11
                                    font.weight: Font.DemiBold
                                    color: Theme.accentText
                                }
                            }
                            Caption {
                                visible: account.modelData.showRecentBadge
                                text: window.tr("UserChange_RecentLogin")
                            }
                            Icon {
                                visible: account.modelData.showSwitchHint
                                implicitWidth: 12
                                implicitHeight: 12
                                key: "chevronRight"
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }

            Separator {}
            MenuRow {
                id: mainPanelButton
                objectName: "mainPanelButton"
                focus: true
                iconKey: "openWindow"
                text: window.tr("OpenMainWindow")
                onClicked: window.panel.openMainPanel()
            }
            MenuRow {
                objectName: "steamActionButton"
                iconKey: "steam"
                text: window.model.steamActionText
                onClicked: window.panel.runAndDismiss("steam")
            }
            Separator {
                objectName: "optionalActionsSeparator"
                visible: localTokensButton.visible || pluginActionsButton.visible
            }
            MenuRow {
                id: localTokensButton
                objectName: "localTokensButton"
                property Menu actionMenu: null
                visible: window.model.tokenActions.length > 0
                iconKey: "permissions"
                chevron: true
                text: window.tr("LocalAuth")
                trailing: window.model.tokenCount
                onClicked: window.openActionMenu(localTokensButton)
            }
            MenuRow {
                id: pluginActionsButton
                objectName: "pluginActionsButton"
                property Menu actionMenu: null
                visible: window.model.pluginActions.length > 0
                iconKey: "more"
                chevron: true
                text: window.tr("More")
                onClicked: window.openActionMenu(pluginActionsButton)
            }
            Separator { objectName: "exitSeparator" }
            MenuRow {
                objectName: "exitButton"
                iconKey: "power"
                text: window.tr("Exit")
                onClicked: window.panel.exitProgram()
            }
        }
    }

    onVisibleChanged: if (visible) mainPanelButton.forceActiveFocus()
}
