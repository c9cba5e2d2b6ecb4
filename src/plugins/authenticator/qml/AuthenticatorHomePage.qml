// SPDX-License-Identifier: GPL-3.0-or-later
// The authenticator list page on the shared page template: the title and the search in the
// header, the page's commands, the token settings menu, the locked panel, the cards, and the
// dialog pages (import, export, per-token dialog) shown instead of the list, each with its own
// header under the way back (this page's header gives way to it). Every value is a binding to the
// view model; every button runs one of its commands. Any input in the application counts as
// activity for the idle lock (the page host's event filter); the lock's time is set here.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property bool open: !!viewModel && viewModel.isVerificationPass
    readonly property string subPageKind: viewModel ? viewModel.subPageKind : ""
    readonly property color criticalText: Theme.highContrast ? "#FF8A8A" : (Theme.dark ? "#FF99A4" : "#C42B1C")
    // The shell sets the view model after the page is made: the vault loads as soon as it is there
    // (and again whenever the page is made anew), not only on Refresh.
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel) viewModel.activation()
    }
    onViewModelChanged: if (viewModel) viewModel.activation()
    title: subPageKind === "" ? Texts.text("LocalAuth") : ""
    actionContent: subPageKind === "" ? search : null
    // The cards and the dialog pages scroll by themselves.
    scrollDisabled: true

    Component {
        id: search
        SearchBox {
            objectName: "searchBox"
            implicitWidth: 220
            placeholderText: Texts.text("Search")
            enabled: page.open
            text: page.viewModel ? page.viewModel.searchText : ""
            onTextEdited: page.viewModel.searchText = text
        }
    }

    component ToolbarButton: Button {
        property string iconKey
        implicitHeight: 32
        opacity: enabled ? 1 : 0.45
        leftPadding: 10
        rightPadding: 12
        contentItem: RowLayout {
            spacing: 6
            Icon { key: iconKey; color: Theme.textPrimary; implicitWidth: 16; implicitHeight: 16; visible: iconKey !== "" }
            Text { textFormat: Text.PlainText; text: parent.parent.text; color: Theme.textPrimary; font.pixelSize: Theme.bodySize }
        }
    }

    Menu {
        id: cardMenu
        property var item
        MenuItem { text: Texts.text("LocalAuth_Rename"); onTriggered: cardMenu.item.editName() }
        MenuItem { text: Texts.text("MoveUp"); onTriggered: page.viewModel.moveRelative(cardMenu.item, -1) }
        MenuItem { text: Texts.text("MoveDown"); onTriggered: page.viewModel.moveRelative(cardMenu.item, 1) }
        MenuItem { text: Texts.text("ViewDetailedData"); onTriggered: page.viewModel.showAuthenticatorManagement(cardMenu.item) }
        MenuItem {
            objectName: "steamConfirmations"
            text: Texts.text("LocalAuth_Confirmations")
            visible: !!cardMenu.item && cardMenu.item.isSteamAuthenticator && page.viewModel.hasSteamPages
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.openSteamPage(cardMenu.item, "trade")
        }
        MenuItem {
            objectName: "steamQrApproval"
            text: Texts.text("LocalAuth_ApproveQrSignIn")
            visible: !!cardMenu.item && cardMenu.item.isSteamAuthenticator && page.viewModel.hasSteamPages
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.openSteamPage(cardMenu.item, "qr")
        }
        MenuItem {
            objectName: "steamDetails"
            text: Texts.text("LocalAuth_SteamDetails")
            visible: !!cardMenu.item && cardMenu.item.isSteamAuthenticator && page.viewModel.hasSteamPages
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.openSteamPage(cardMenu.item, "details")
        }
        MenuItem {
            text: Texts.text("LocalAuth_RemoveAuth")
            visible: !!cardMenu.item && cardMenu.item.isSteamAuthenticator
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.unbindingSteamAuth(cardMenu.item)
        }
        MenuSeparator {}
        MenuItem { text: Texts.text("Delete"); onTriggered: page.viewModel.deleteAuth(cardMenu.item) }
    }

    Menu {
        id: settingsMenu
        MenuItem {
            objectName: "passwordProtection"
            text: page.viewModel ? page.viewModel.passwordActionText : ""
            onTriggered: page.viewModel.setPasswordProtection()
        }
        MenuItem {
            text: Texts.text("Auth_RemovePasswordProtect")
            visible: !!page.viewModel && page.viewModel.hasPasswordEncrypt
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.removePasswordProtection()
        }
        MenuItem {
            text: page.viewModel ? page.viewModel.localProtectionActionText : ""
            enabled: !!page.viewModel && !page.viewModel.windowsHelloEnabled
            onTriggered: page.viewModel.toggleLocalProtection()
        }
        MenuItem {
            objectName: "systemVerification"
            text: page.viewModel ? page.viewModel.windowsHelloActionText : ""
            visible: !!page.viewModel && page.viewModel.showWindowsHello
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.toggleWindowsHello()
        }
        MenuItem {
            objectName: "systemVerificationMissing"
            text: Texts.text("Auth_VerifyNotInstalledEntry", "System verification is not installed")
            visible: !!page.viewModel && page.viewModel.verifierNotInstalled
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.explainVerifier()
        }
        MenuItem {
            text: Texts.text("Auth_VaultUpgrade")
            visible: !!page.viewModel && page.viewModel.protectionUpgradeAvailable
            height: visible ? implicitHeight : 0
            onTriggered: page.viewModel.upgradeVaultProtection()
        }
        MenuSeparator {}
        MenuItem { text: Texts.text("Title_AuthEncryption"); onTriggered: page.viewModel.encryptHelp() }
    }

    Item {
        anchors.fill: parent
        ColumnLayout {
            id: listView
            anchors.fill: parent
            spacing: 12
            visible: page.subPageKind === ""

            // The commands wrap onto a second line when the window is narrow (960 px and less).
            Flow {
                objectName: "toolbar"
                Layout.fillWidth: true
                spacing: 8
                enabled: !!page.viewModel && !page.viewModel.isLoading
                ToolbarButton { objectName: "addButton"; text: Texts.text("Import"); iconKey: "Add"; enabled: page.open; onClicked: page.viewModel.showAddWindow() }
                ToolbarButton { objectName: "exportButton"; text: Texts.text("Export"); iconKey: "Download"; enabled: page.open; onClicked: page.viewModel.openExportWindow() }
                ToolbarButton {
                    text: Texts.text("CloudSync"); iconKey: "Globe"
                    visible: !!page.viewModel && page.viewModel.hasCloud
                    enabled: page.open
                    onClicked: page.viewModel.syncAuthenticators()
                }
                ToolbarButton {
                    text: Texts.text("Auth_Sync_Recover"); iconKey: "Download"
                    visible: !!page.viewModel && page.viewModel.hasCloud
                    enabled: page.open
                    onClicked: page.viewModel.showRecoverWindow()
                }
                ToolbarButton { text: Texts.text("Refresh"); iconKey: "Refresh"; onClicked: page.viewModel.initialize() }
                ToolbarButton {
                    objectName: "lockButton"
                    text: Texts.text("LocalAuth_Lock"); iconKey: "power"
                    visible: page.open && page.viewModel.canLockVault
                    onClicked: page.viewModel.reLockAuthenticator()
                }
                RowLayout {
                    objectName: "idleLock"
                    visible: page.open && page.viewModel.canLockVault
                    height: 32
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        text: Texts.text("LocalAuth_LockAfterMinutes")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.bodySize
                    }
                    NumericUpDown {
                        objectName: "idleLockMinutes"
                        from: 0
                        to: 1440
                        editable: true
                        implicitHeight: 32
                        value: page.viewModel ? page.viewModel.idleLockMinutes : 0
                        onValueModified: page.viewModel.idleLockMinutes = value
                    }
                }
                ToolbarButton {
                    id: settingsButton
                    text: Texts.text("LocalAuth_TokenSettings"); iconKey: "Settings"
                    enabled: page.open && page.viewModel.hasVaultData
                    onClicked: settingsMenu.popup(settingsButton, 0, settingsButton.height)
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "protectionSummary"
                Layout.fillWidth: true
                text: page.viewModel ? page.viewModel.vaultProtectionSummary : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideRight
            }

            Rectangle {
                objectName: "lockedPanel"
                visible: !!page.viewModel && !page.open && page.viewModel.hasVaultData
                Layout.fillWidth: true
                implicitHeight: locked.implicitHeight + 40
                radius: Theme.controlCornerRadius
                color: Theme.cardBackground
                border.color: Theme.cardBorder
                ColumnLayout {
                    id: locked
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 10
                    Icon { key: "AuthenticatorHOTP"; color: Theme.accent; Layout.alignment: Qt.AlignHCenter; implicitWidth: 40; implicitHeight: 40 }
                    Text {
                        textFormat: Text.PlainText
                        text: page.viewModel ? page.viewModel.vaultLockedMessage : ""
                        color: Theme.textPrimary
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "readError"
                        visible: text !== ""
                        text: page.viewModel ? page.viewModel.vaultReadError : ""
                        color: page.criticalText
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    AccentButton {
                        objectName: "unlockButton"
                        Layout.alignment: Qt.AlignHCenter
                        text: page.viewModel ? page.viewModel.unlockVaultText : ""
                        enabled: !page.viewModel.isLoading
                        onClicked: page.viewModel.unlockVault()
                    }
                }
            }

            // A vault whose file cannot be read holds no rows to unlock: it says why instead.
            Text {
                textFormat: Text.PlainText
                objectName: "vaultUnreadable"
                visible: !!page.viewModel && !page.open && !page.viewModel.hasVaultData && text !== ""
                text: page.viewModel ? page.viewModel.vaultReadError : ""
                color: page.criticalText
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
            }

            Text {
                textFormat: Text.PlainText
                objectName: "emptyText"
                visible: page.open && page.viewModel.authCount === 0
                text: page.viewModel && page.viewModel.searchText !== "" ? Texts.text("LocalAuth_NoSearchMatch")
                                                                        : Texts.text("LocalAuth_Empty")
                color: Theme.textSecondary
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 40
            }

            Item {
                visible: !page.open
                Layout.fillHeight: true
            }

            GridView {
                id: grid
                objectName: "cards"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: page.open
                clip: true
                cellWidth: Math.max(240, Math.floor(width / Math.max(1, Math.floor(width / 280))))
                cellHeight: 120
                model: page.viewModel ? page.viewModel.auths : []
                ScrollBar.vertical: ScrollBar {}
                // A card is dragged onto another one to move it there: dropped on the left half it
                // goes before that card, on the right half after it (the menu's Move up/down stay).
                delegate: DropArea {
                    id: slot
                    objectName: "cardSlot"
                    readonly property var cardModel: modelData
                    readonly property bool after: drag.x > width / 2
                    width: grid.cellWidth
                    height: grid.cellHeight
                    z: card.Drag.active ? 10 : 0
                    keys: ["lumora-authenticator-card"]
                    onDropped: drop => {
                        const source = drop.source
                        if (source && source.model && source.model !== slot.cardModel)
                            page.viewModel.reorderAuthenticator(source.model, slot.cardModel, slot.after)
                    }

                    Rectangle {
                        objectName: "dropMarker"
                        visible: slot.containsDrag && !!slot.drag.source && slot.drag.source !== card
                        x: slot.after ? slot.width - 3 : 0
                        y: 5
                        width: 3
                        height: slot.height - 10
                        radius: 1.5
                        color: Theme.accent
                    }

                    AuthenticatorItem {
                        id: card
                        x: 5
                        y: 5
                        width: slot.width - 10
                        height: slot.height - 10
                        model: modelData
                        opacity: Drag.active ? 0.85 : 1
                        Drag.source: card
                        Drag.keys: ["lumora-authenticator-card"]
                        Drag.hotSpot.x: width / 2
                        Drag.hotSpot.y: height / 2
                        onMenuRequested: (item, anchor) => {
                            cardMenu.item = item
                            cardMenu.popup(anchor, 0, anchor.height)
                        }
                        DragHandler {
                            id: mover
                            objectName: "cardMover"
                            enabled: !!page.viewModel && !page.viewModel.isLoading
                            grabPermissions: PointerHandler.CanTakeOverFromAnything
                            // The drag starts and ends with the handler (dropped while still
                            // active, so that the slot under it gets the drop).
                            onActiveChanged: {
                                const moved = target
                                if (active) {
                                    moved.Drag.active = true
                                    return
                                }
                                moved.Drag.drop()
                                moved.Drag.active = false
                                moved.x = 5
                                moved.y = 5
                            }
                        }
                    }
                }
            }
        }

        // A dialog page fills this page: it brings its own header and margins.
        ColumnLayout {
            objectName: "subPage"
            anchors.fill: parent
            anchors.leftMargin: -20
            anchors.rightMargin: -20
            anchors.topMargin: -10
            anchors.bottomMargin: -20
            visible: page.subPageKind !== ""
            spacing: 0
            ToolButton {
                objectName: "backButton"
                Layout.leftMargin: 12
                Layout.topMargin: 8
                implicitWidth: 32
                implicitHeight: 32
                contentItem: Icon { key: "Back"; color: Theme.textPrimary }
                ToolTip.visible: hovered
                ToolTip.text: Texts.text("Back")
                onClicked: page.viewModel.closeSubPage()
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                source: page.subPageKind === "import" ? "AuthenticatorImportPage.qml"
                      : page.subPageKind === "manual" ? "AuthenticatorGeneralImportPage.qml"
                      : page.subPageKind === "export" ? "AuthenticatorExportPage.qml"
                      : page.subPageKind === "manage" ? "AuthenticatorManagementPage.qml"
                      : page.subPageKind === "recover" ? "AuthenticatorRecoverPage.qml"
                      : page.subPageKind === "steam" ? page.viewModel.subPageView : ""
                onLoaded: {
                    item.viewModel = Qt.binding(() => page.viewModel ? page.viewModel.subPage : null)
                    item.title = Qt.binding(() => page.viewModel ? page.viewModel.subPageTitle : "")
                }
            }
        }
    }
}
