// SPDX-License-Identifier: GPL-3.0-or-later
// The account-switching page: a tab per platform (Steam first; the others can be added and
// closed), the action bar of the selected platform and its saved accounts as cards. A switch
// away from a signed-in account that is not saved asks first whether to save it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel: null
    readonly property bool ready: viewModel !== null
    Component.onCompleted: Theme.applyPalette(this)

    title: Texts.text("UserFastChange")
    actionContent: Component {
        CheckBox {
            objectName: "showAccountName"
            visible: page.ready && page.viewModel.isSelectedSteam
            text: Texts.text("GameAccount_ShowAccountNames")
            checked: page.ready && page.viewModel.showAccountName
            onToggled: page.viewModel.showAccountName = checked
        }
    }
    // The account cards scroll below the tabs and the action bar.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // The platform tabs (Steam's cannot be closed) and the add button with its menu of the
        // platforms not shown yet.
        DocumentTabView {
            objectName: "platformTabs"
            Layout.fillWidth: true
            addName: "addPlatform"
            tabs: page.ready ? page.viewModel.platforms.map(p => ({ text: p.fullName, icon: p.icon, closable: !p.isSteam })) : []
            currentIndex: page.ready ? page.viewModel.selectedIndex : -1
            addEnabled: page.ready && page.viewModel.addablePlatforms.length > 0
            onTabClicked: index => page.viewModel.selectedIndex = index
            onCloseRequested: index => page.viewModel.removePlatform(page.viewModel.platforms[index].fullName)
            onAddRequested: button => addMenu.popup(button, 0, button.height)
            Menu {
                id: addMenu
                Component.onCompleted: Theme.applyPalette(this)
                // Kept inside the window with the flyouts' gap to its edges.
                margins: 8
                Repeater {
                    model: page.ready ? page.viewModel.addablePlatforms : []
                    delegate: MenuItem {
                        required property string modelData
                        text: modelData
                        // Closed first: the chosen entry leaves the model, which would leave
                        // the menu open over the platform's first-use dialog.
                        onTriggered: {
                            const chosen = modelData
                            addMenu.close()
                            page.viewModel.addPlatform(chosen)
                        }
                    }
                }
            }
        }

        // The action bar: its buttons take more rows where a narrow window has no room for them
        // side by side.
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "saveCurrent"
                visible: page.ready && !page.viewModel.isSelectedSteam
                enabled: page.ready && !page.viewModel.busy
                text: Texts.text("GameAccount_SaveCurrentAccount")
                onClicked: { nameField.text = ""; saveDialog.open() }
            }
            Button {
                objectName: "loginNew"
                enabled: page.ready && !page.viewModel.busy
                text: page.ready && page.viewModel.isSelectedSteam ? Texts.text("UserChange_LoginNewAccount")
                                                                   : Texts.text("GameAccount_LogInToANewAccount")
                onClicked: loginDialog.open()
            }
            Button {
                objectName: "platformSettings"
                visible: page.ready && !page.viewModel.isSelectedSteam
                text: Texts.text("L10nGames_PlatformSettings")
                onClicked: page.viewModel.openPlatformSettings()
            }
            Button {
                objectName: "familySharing"
                visible: page.ready && page.viewModel.isSelectedSteam
                enabled: page.ready && !page.viewModel.busy
                text: Texts.text("AccountChange_Title")
                onClicked: page.viewModel.openFamilySharing()
            }
            Button {
                objectName: "refresh"
                enabled: page.ready && !page.viewModel.isLoading
                text: Texts.text("GameList_Saves_Refresh")
                onClicked: page.viewModel.refresh()
            }
            BusyIndicator {
                running: page.ready && (page.viewModel.busy || page.viewModel.isLoading)
                visible: running
                implicitWidth: 28
                implicitHeight: 28
            }
        }

        // The accounts.
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The accounts and the empty list's words take the page's width, never their own.
            contentWidth: width
            contentHeight: cards.implicitHeight
            clip: true
            Flow {
                id: cards
                width: parent.width
                spacing: 12
                Repeater {
                    model: page.ready ? page.viewModel.accounts : []
                    delegate: AccountCard {
                        required property var modelData
                        account: modelData
                        width: Math.max(240, Math.min(320, (cards.width - 24) / 3))
                        showAccountName: page.ready && (page.viewModel.showAccountName || !page.viewModel.isSelectedSteam)
                        switchEnabled: page.ready && !page.viewModel.busy
                        canCreateShortcut: page.ready && page.viewModel.isSelectedSteam
                        isSteam: page.ready && page.viewModel.isSelectedSteam
                        linkSites: page.ready ? page.viewModel.linkSites : []
                        onCopyRequested: (kind, accountId) => page.viewModel.copyProfile(kind, accountId)
                        onLinkRequested: (site, accountId) => page.viewModel.openLink(site, accountId)
                        onAvatarRequested: (accountId) => page.viewModel.setAvatar(accountId)
                        onShortcutRequested: (accountId) => page.viewModel.createShortcut(accountId)
                        onSwitchRequested: (accountId) => page.viewModel.switchTo(accountId)
                        onOfflineRequested: (accountId) => page.viewModel.startOffline(accountId)
                        onSignInAsRequested: (accountId, state) => page.viewModel.signInAs(accountId, state)
                        onUserDataRequested: (accountId) => page.viewModel.openUserDataFolder(accountId)
                        onRemarkRequested: (accountId, remark) => {
                            remarkDialog.accountId = accountId
                            remarkField.text = remark
                            remarkDialog.open()
                        }
                        onDeleteRequested: (accountId, name) => {
                            deleteDialog.accountId = accountId
                            deleteDialog.name = name
                            deleteDialog.steam = page.viewModel.isSelectedSteam
                            deleteDialog.open()
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "emptyText"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 40
                width: parent.width - 2 * Theme.pageMargin
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: page.ready && !page.viewModel.isLoading && page.viewModel.accounts.length === 0
                text: !page.ready ? "" : (page.viewModel.loadError !== "" ? page.viewModel.loadError
                      : page.viewModel.isSelectedSteam ? Texts.text("UserChange_NoUserTip")
                      : Texts.text("GameAccount_NoSavedAccountsYetSignIn"))
                color: Theme.textSecondary
                font.pixelSize: Theme.bodySize
            }
        }
    }

    // A modal sheet over the page (inside the page, so that it takes the page's palette).
    component PageDialog: Rectangle {
        id: sheet
        property string title: ""
        property bool okCancel: true
        default property alias content: body.data
        signal accepted()
        signal rejected()
        function open() { visible = true }
        function close() { visible = false }
        visible: false
        parent: page
        anchors.fill: parent
        z: 10
        color: Theme.smokeFill
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(page.width - 48, 460)
            height: column.implicitHeight + 40
            radius: Theme.overlayCornerRadius
            color: Theme.dialogBackground
            border.color: Theme.dialogBorder
            ColumnLayout {
                id: column
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: sheet.title
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subtitleSize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                ColumnLayout {
                    id: body
                    Layout.fillWidth: true
                    spacing: 8
                }
                RowLayout {
                    visible: sheet.okCancel
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AccentButton {
                        text: Texts.text("OK")
                        onClicked: { sheet.close(); sheet.accepted() }
                    }
                    AccentButton {
                        accented: false
                        text: Texts.text("GameList_Saves_Cancel")
                        onClicked: { sheet.close(); sheet.rejected() }
                    }
                }
            }
        }
    }

    PageDialog {
        id: saveDialog
        objectName: "saveDialog"
        title: page.ready ? Texts.format("Title_AddAccount_", [page.viewModel.selectedPlatform]) : ""
        onAccepted: page.viewModel.saveCurrent(nameField.text)
        ColumnLayout {
            Layout.fillWidth: true
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: page.ready ? Texts.format("Title_PleaseInputCurrentAccountName_", [page.viewModel.selectedPlatform]) : ""
            }
            TextField { id: nameField; objectName: "saveName"; Layout.fillWidth: true }
        }
    }

    PageDialog {
        id: loginDialog
        title: page.ready ? Texts.format("Title_LoginAccount_", [page.viewModel.selectedPlatform]) : ""
        onAccepted: page.viewModel.loginNew()
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: Texts.text("ModelContent_LoginNewUser")
        }
    }

    PageDialog {
        id: remarkDialog
        property string accountId: ""
        title: Texts.text("L10nGames_EditRemark")
        onAccepted: page.viewModel.setRemark(accountId, remarkField.text)
        TextField { id: remarkField; objectName: "remarkText"; Layout.fillWidth: true; placeholderText: Texts.text("UserChange_EditRemark") }
    }

    // Steam asks twice: whether to remove the account, then whether its Steam data goes too.
    PageDialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string accountId: ""
        property string name: ""
        property bool steam: false
        title: Texts.text("GameList_Saves_Delete")
        onAccepted: {
            if (steam) {
                userDataDialog.accountId = accountId
                userDataDialog.open()
            } else {
                page.viewModel.deleteAccount(accountId, false)
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: deleteDialog.steam ? Texts.text("UserChange_DeleteUserTip")
                                     : Texts.format("GameAccount_RemoveTheSavedAccount0The", [deleteDialog.name])
        }
    }

    PageDialog {
        id: userDataDialog
        objectName: "userDataDialog"
        property string accountId: ""
        title: Texts.text("GameList_Saves_Delete")
        onAccepted: page.viewModel.deleteAccount(accountId, true)
        onRejected: page.viewModel.deleteAccount(accountId, false)
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: Texts.text("UserChange_DeleteUserDataTip")
        }
    }

    // The launcher of a table platform: asked for on first use, or from the action bar.
    PageDialog {
        id: settingsDialog
        objectName: "platformSettingsDialog"
        visible: page.ready && page.viewModel.platformSettingsOpen
        title: page.ready ? Texts.format("Title_SetUp_", [page.viewModel.selectedPlatform]) : ""
        okCancel: false
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                visible: page.ready && page.viewModel.platformSettingsFirstUse
                text: page.ready ? Texts.format("SubHeader_FirstNeedToSetPlatformPath_", [page.viewModel.selectedPlatform]) : ""
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: pathRow.implicitHeight + 20
                radius: Theme.controlCornerRadius
                color: Theme.cardBackground
                border.color: Theme.cardBorder
                RowLayout {
                    id: pathRow
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 10
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            text: page.ready ? Texts.format("L10nGames_PlatformPathFormat", [page.viewModel.selectedPlatform]) : ""
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "platformPath"
                            Layout.fillWidth: true
                            text: page.ready && page.viewModel.platformPath !== "" ? page.viewModel.platformPath : Texts.text("Vuz_NotSet")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            elide: Text.ElideMiddle
                        }
                    }
                    Button {
                        objectName: "selectPath"
                        text: Texts.text("L10nVuz_Text003")
                        onClicked: page.viewModel.pickPlatformPath()
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                AccentButton { objectName: "confirmPlatformSettings"; text: Texts.text("OK"); onClicked: page.viewModel.confirmPlatformSettings() }
                AccentButton { accented: false; text: Texts.text("GameList_Saves_Cancel"); onClicked: page.viewModel.cancelPlatformSettings() }
            }
        }
    }

    // Steam's family library sharing, while its model exists.
    Loader {
        objectName: "familySharingLoader"
        parent: page
        anchors.fill: parent
        z: 11
        active: page.ready && page.viewModel.familySharing !== null
        sourceComponent: FamilySharingDialog {
            model: page.viewModel.familySharing
            onClosed: page.viewModel.closeFamilySharing()
        }
    }

    // The signed-in account is not saved: save it first, switch anyway, or stay.
    PageDialog {
        id: unsavedDialog
        objectName: "unsavedDialog"
        visible: page.ready && page.viewModel.pendingSwitch
        title: Texts.text("GameAccount_TheSignedInAccountIsNot")
        okCancel: false
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                id: unsavedText
                objectName: "unsavedText"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: page.ready ? Texts.format("GameAccount_SwitchingTo0SignsTheCurrent", [page.viewModel.pendingAccountName]) : ""
                LoneCharacterGuard { target: unsavedText }
            }
            TextField { id: unsavedName; Layout.fillWidth: true; placeholderText: Texts.text("GameAccount_AccountName") }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                AccentButton { text: Texts.text("GameAccount_SaveAndSwitch"); onClicked: page.viewModel.saveCurrentThenSwitch(unsavedName.text) }
                AccentButton { accented: false; text: Texts.text("GameAccount_SwitchWithoutSaving"); onClicked: page.viewModel.switchWithoutSaving() }
                AccentButton { accented: false; text: Texts.text("GameList_Saves_Cancel"); onClicked: page.viewModel.cancelPendingSwitch() }
            }
        }
    }
}
