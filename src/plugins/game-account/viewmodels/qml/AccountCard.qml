// SPDX-License-Identifier: GPL-3.0-or-later
// One saved account: avatar (or its initial), the name shown, the user's remark, the sign-in name
// when asked for, badges and the last sign-in. A double click or the button switches to it; the
// menu edits the remark or deletes the saved account, and for Steam also starts Steam offline,
// signs in with a chosen status and opens the account's "userdata" folder.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    // An entry that opens another menu: its arrow at the menu's right edge, not after the text.
    component OpeningMenuItem: MenuItem {
        id: opening
        arrow: Text {
            textFormat: Text.PlainText
            objectName: "openingArrow"
            x: opening.mirrored ? opening.leftPadding : opening.width - width - opening.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            text: opening.mirrored ? "‹" : "›"
            color: opening.enabled ? Theme.textSecondary : Theme.textDisabled
            font.pixelSize: Theme.bodySize
        }
    }
    required property var account
    property bool showAccountName: false
    property bool switchEnabled: true
    property bool canCreateShortcut: false
    // Steam accounts: the copy and open-link menus; other platforms: a picked avatar.
    property bool isSteam: false
    property var linkSites: []
    signal switchRequested(string accountId)
    signal copyRequested(string kind, string accountId)
    signal linkRequested(string site, string accountId)
    signal avatarRequested(string accountId)
    signal remarkRequested(string accountId, string remark)
    signal deleteRequested(string accountId, string name)
    signal shortcutRequested(string accountId)
    signal offlineRequested(string accountId)
    signal signInAsRequested(string accountId, int personaState)
    signal userDataRequested(string accountId)

    implicitWidth: 260
    implicitHeight: Math.max(80, content.implicitHeight + 24)
    radius: Theme.overlayCornerRadius
    color: hover.hovered ? Qt.tint(Theme.cardBackground, Theme.subtleFillHover) : Theme.cardBackground
    border.color: account.isRecentLogin ? Theme.accent : Theme.cardBorder
    border.width: account.isRecentLogin ? 2 : 1

    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: if (card.switchEnabled) card.switchRequested(card.account.accountId)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Rectangle {
            id: avatar
            Layout.alignment: Qt.AlignTop
            implicitWidth: 56
            implicitHeight: 56
            radius: 28
            color: Theme.accent
            clip: true
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: picture.status !== Image.Ready
                text: card.account.initials
                color: Theme.accentText
                font.pixelSize: 24
                font.weight: Font.DemiBold
            }
            Image {
                id: picture
                anchors.fill: parent
                source: Pictures.source(card.account.imagePath)
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                smooth: true
                visible: status === Image.Ready
            }
            // The Steam profile's avatar frame, over the picture.
            Image {
                anchors.fill: parent
                visible: card.isSteam && status === Image.Ready
                source: card.isSteam && card.account.avatarFramePath !== undefined ? Pictures.source(card.account.avatarFramePath) : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2
            Text {
                textFormat: Text.PlainText
                objectName: "accountDisplayName"
                Layout.fillWidth: true
                text: card.account.aliasName !== "" ? card.account.aliasName : card.account.displayName
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize + 1
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: card.account.aliasName !== "" && card.account.aliasName !== card.account.displayName
                text: card.account.displayName
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: card.showAccountName && card.account.accountName !== "" && card.account.accountName !== card.account.displayName
                text: card.account.accountName
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideRight
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 4
                Repeater {
                    model: (card.account.isRecentLogin ? [Texts.text("UserChange_RecentLogin")] : [])
                           .concat(card.account.rememberPassword ? [Texts.text("UserChange_RememberMe")] : [])
                    delegate: Rectangle {
                        required property string modelData
                        radius: 3
                        color: Theme.dark ? "#33FFFFFF" : "#14000000"
                        implicitWidth: badge.implicitWidth + 10
                        implicitHeight: badge.implicitHeight + 4
                        Text {
                            id: badge
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: parent.modelData
                            color: Theme.textPrimary
                            font.pixelSize: Theme.captionSize - 1
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                Layout.topMargin: 2
                visible: card.account.lastLoginTime !== ""
                text: card.account.lastLoginTime
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize - 1
            }
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 4
            Button {
                id: accountMenuButton
                objectName: "accountMenuButton"
                text: "⋯"
                flat: true
                implicitWidth: 32
                onClicked: menu.popup()
                Menu {
                    id: copyMenu
                    Component.onCompleted: Theme.applyPalette(this)
                    // Kept inside the window with the flyouts' gap to its edges.
                    margins: 8
                    MenuItem { text: Texts.text("L10nGames_CommunityUrl"); onTriggered: card.copyRequested("communityUrl", card.account.accountId) }
                    MenuItem { text: Texts.text("L10nGames_SteamNickname"); onTriggered: card.copyRequested("nickname", card.account.accountId) }
                    MenuItem { text: Texts.text("Steam_User"); onTriggered: card.copyRequested("accountName", card.account.accountId) }
                    MenuSeparator {}
                    MenuItem { text: "SteamID [STEAM0:~]"; onTriggered: card.copyRequested("steam2", card.account.accountId) }
                    MenuItem { text: "SteamID3 [U:1:~]"; onTriggered: card.copyRequested("steam3", card.account.accountId) }
                    MenuItem { text: "SteamID32"; onTriggered: card.copyRequested("steam32", card.account.accountId) }
                    MenuItem { text: "SteamID64 7656~"; onTriggered: card.copyRequested("steam64", card.account.accountId) }
                }
                Menu {
                    id: linkMenu
                    Component.onCompleted: Theme.applyPalette(this)
                    // Kept inside the window with the flyouts' gap to its edges.
                    margins: 8
                    Repeater {
                        model: card.linkSites
                        delegate: MenuItem {
                            required property var modelData
                            text: modelData.name
                            onTriggered: card.linkRequested(modelData.key, card.account.accountId)
                        }
                    }
                }
                // Steam's statuses to sign in with, in the order Steam's friends list offers them.
                Menu {
                    id: statusMenu
                    objectName: "signInAsMenu"
                    Component.onCompleted: Theme.applyPalette(this)
                    // Kept inside the window with the flyouts' gap to its edges.
                    margins: 8
                    Repeater {
                        model: [
                            { text: Texts.text("L10nGames_Invisible"), state: 7 },
                            { text: Texts.text("L10nVuz_Text092"), state: 0 },
                            { text: Texts.text("L10nVuz_Text093"), state: 1 },
                            { text: Texts.text("L10nGames_Busy"), state: 2 },
                            { text: Texts.text("L10nGames_Away"), state: 3 },
                            { text: Texts.text("L10nGames_Snooze"), state: 4 },
                            { text: Texts.text("L10nGames_LookingToTrade"), state: 5 },
                            { text: Texts.text("L10nGames_LookingToPlay"), state: 6 }
                        ]
                        delegate: MenuItem {
                            required property var modelData
                            objectName: "signInAs" + modelData.state
                            text: modelData.text
                            enabled: card.switchEnabled
                            onTriggered: card.signInAsRequested(card.account.accountId, modelData.state)
                        }
                    }
                }
                Menu {
                    id: menu
                    Component.onCompleted: Theme.applyPalette(this)
                    // Kept inside the window with the flyouts' gap to its edges.
                    margins: 8
                    MenuItem {
                        text: Texts.text("L10nGames_SwitchAccount")
                        enabled: card.switchEnabled
                        onTriggered: card.switchRequested(card.account.accountId)
                    }
                    MenuItem {
                        objectName: "startOfflineMenuItem"
                        visible: card.isSteam
                        height: visible ? implicitHeight : 0
                        enabled: card.switchEnabled
                        text: Texts.text("L10nGames_StartOffline")
                        onTriggered: card.offlineRequested(card.account.accountId)
                    }
                    OpeningMenuItem {
                        objectName: "signInAsMenuItem"
                        visible: card.isSteam
                        height: visible ? implicitHeight : 0
                        enabled: card.switchEnabled
                        text: Texts.text("L10nGames_LoginAs")
                        onTriggered: statusMenu.popup(accountMenuButton, 0, accountMenuButton.height)
                    }
                    MenuSeparator {}
                    // Steam only: sub-menus opened from here (a hidden entry takes no room).
                    OpeningMenuItem {
                        objectName: "copyMenuItem"
                        visible: card.isSteam
                        height: visible ? implicitHeight : 0
                        text: Texts.text("Copy")
                        onTriggered: copyMenu.popup(accountMenuButton, 0, accountMenuButton.height)
                    }
                    OpeningMenuItem {
                        objectName: "linkMenuItem"
                        visible: card.isSteam
                        height: visible ? implicitHeight : 0
                        text: Texts.text("OpenLink")
                        onTriggered: linkMenu.popup(accountMenuButton, 0, accountMenuButton.height)
                    }
                    MenuSeparator { visible: card.isSteam; height: visible ? implicitHeight : 0 }
                    MenuItem {
                        text: Texts.text("L10nGames_EditRemark")
                        onTriggered: card.remarkRequested(card.account.accountId, card.account.aliasName)
                    }
                    MenuItem {
                        objectName: "changeAvatar"
                        visible: !card.isSteam
                        height: visible ? implicitHeight : 0
                        text: Texts.text("L10nGames_ChangeAvatar")
                        onTriggered: card.avatarRequested(card.account.accountId)
                    }
                    MenuSeparator {}
                    MenuItem {
                        visible: card.canCreateShortcut
                        height: visible ? implicitHeight : 0
                        text: Texts.text("L10nGames_CreateShortcut")
                        onTriggered: card.shortcutRequested(card.account.accountId)
                    }
                    MenuItem {
                        objectName: "userDataMenuItem"
                        visible: card.isSteam
                        height: visible ? implicitHeight : 0
                        text: Texts.text("UserChange_ShowUserDataFolder")
                        onTriggered: card.userDataRequested(card.account.accountId)
                    }
                    MenuItem {
                        text: Texts.text("GameList_Saves_Delete")
                        onTriggered: card.deleteRequested(card.account.accountId, card.account.displayName)
                    }
                }
            }
        }
    }
}
