// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmations window of one Steam authenticator: the sign-in (web or app, remembered or
// not) while signed out; the pending confirmations with refresh, selection, batch accept and
// reject and log-out while signed in. Every action is a command of the view model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property bool logged: !!viewModel && viewModel.isLogged
    Component.onCompleted: Theme.applyPalette(this)
    title: Texts.text("ConfirmTransaction")

    ColumnLayout {
        width: parent.width
        spacing: 12
        GuardText {
            text: viewModel ? viewModel.accountName : ""
            secondary: true
            visible: text.length > 0
        }

        GuardCard {
            objectName: "signInCard"
            visible: !page.logged
            title: Texts.text("SteamLoginImport_SignIn")
            Flow {
                Layout.fillWidth: true
                spacing: 12
                RadioButton {
                    text: Texts.text("SteamTradeWebLogin")
                    checked: !!viewModel && viewModel.loginModeIndex === 0
                    onClicked: viewModel.loginModeIndex = 0
                }
                RadioButton {
                    objectName: "appSignIn"
                    text: Texts.text("SteamTradeAppLogin")
                    checked: !!viewModel && viewModel.loginModeIndex === 1
                    onClicked: viewModel.loginModeIndex = 1
                }
            }
            CheckBox {
                objectName: "rememberLogin"
                text: Texts.text("LocalAuth_RememberLogin")
                checked: !!viewModel && viewModel.rememberLogin
                onToggled: viewModel.rememberLogin = checked
            }
            SteamSignInForm { login: viewModel ? viewModel.login : null }
        }
        GuardText {
            objectName: "loginStatus"
            visible: text.length > 0
            text: viewModel ? viewModel.loginStatus : ""
            color: Theme.dark ? "#FF99A4" : "#C42B1C"
        }

        // Wraps where the window is narrow: every action stays reachable without scrolling sideways.
        Flow {
            objectName: "toolbar"
            visible: page.logged
            Layout.fillWidth: true
            spacing: 8
            CheckBox {
                id: selectAll
                objectName: "selectAll"
                text: Texts.text("SelectAll")
                tristate: true
                checkState: !viewModel || viewModel.selectedAll === false ? Qt.Unchecked
                          : viewModel.selectedAll === true ? Qt.Checked : Qt.PartiallyChecked
                enabled: !!viewModel && viewModel.canChangeConfirmations
                nextCheckState: function() { viewModel.selectAll(); return checkState }
                // As tall as the buttons beside it, so that its box and text sit on their middle.
                height: Math.max(implicitHeight, refreshButton.height)
            }
            Text {
                objectName: "pendingCount"
                textFormat: Text.PlainText
                height: selectAll.height
                verticalAlignment: Text.AlignVCenter
                text: viewModel ? Texts.format("LocalAuth_PendingCount", [viewModel.listedCount]) : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.bodySize
            }
            AccentButton {
                id: refreshButton
                accented: false
                objectName: "refreshButton"
                text: Texts.text("Refresh")
                enabled: !!viewModel && !viewModel.isLoading && !viewModel.isOperatingConfirmations
                onClicked: viewModel.refresh()
            }
            AccentButton {
                accented: false
                objectName: "confirmAll"
                text: Texts.text("BatchPass")
                enabled: !!viewModel && viewModel.canChangeConfirmations
                onClicked: viewModel.confirmAll()
            }
            AccentButton {
                accented: false
                objectName: "cancelAll"
                text: Texts.text("BatchReject")
                enabled: !!viewModel && viewModel.canChangeConfirmations
                onClicked: viewModel.cancelAll()
            }
            AccentButton {
                accented: false
                text: Texts.text("Logout")
                enabled: !!viewModel && !viewModel.isLoading && !viewModel.isOperatingConfirmations
                onClicked: viewModel.logout()
            }
        }
        // The poller: how often the signed-in account's confirmations are looked at, and what
        // is done with new ones. A period kept in the settings that the list lacks is offered too.
        Flow {
            objectName: "pollerRow"
            visible: page.logged
            Layout.fillWidth: true
            spacing: 8
            readonly property var periods: {
                const base = [0, 60, 300, 900, 1800, 3600]
                const kept = viewModel ? viewModel.pollSeconds : 0
                return base.indexOf(kept) >= 0 ? base : base.concat([kept])
            }
            function periodText(seconds) {
                if (seconds === 0)
                    return Texts.text("SteamGuard_PollerOff", "Do not check")
                if (seconds % 60 === 0)
                    return Texts.format("SteamGuard_PollerMinutes", [seconds / 60], "Every {0} min")
                return Texts.format("SteamGuard_PollerSeconds", [seconds], "Every {0} s")
            }
            Text {
                textFormat: Text.PlainText
                height: pollPeriod.height
                verticalAlignment: Text.AlignVCenter
                text: Texts.text("SteamGuard_PollerLabel", "Check for new confirmations")
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
            }
            ComboBox {
                id: pollPeriod
                objectName: "pollPeriod"
                model: parent.periods.map(seconds => parent.periodText(seconds))
                currentIndex: viewModel ? parent.periods.indexOf(viewModel.pollSeconds) : 0
                onActivated: index => viewModel.setPoller(parent.periods[index], pollAction.currentIndex)
                implicitContentWidthPolicy: ComboBox.WidestText
            }
            ComboBox {
                id: pollAction
                objectName: "pollAction"
                enabled: pollPeriod.currentIndex > 0
                model: [Texts.text("SteamGuard_PollerNotify", "Tell me"),
                        Texts.text("SteamGuard_PollerAccept", "Accept them and tell me"),
                        Texts.text("SteamGuard_PollerAcceptSilently", "Accept them silently")]
                currentIndex: viewModel ? viewModel.pollAction : 0
                onActivated: index => viewModel.setPoller(viewModel.pollSeconds, index)
                implicitContentWidthPolicy: ComboBox.WidestText
            }
        }
        // What accepting covers, beside the choice that accepts.
        GuardText {
            objectName: "pollerAcceptNote"
            visible: page.logged && !!viewModel && viewModel.pollSeconds > 0 && viewModel.pollAction > 0
            secondary: true
            Layout.fillWidth: true
            text: Texts.text("SteamGuard_PollerAcceptNote")
        }
        // What the last accept or reject did, on this page (a notice would stay over the next one).
        GuardText {
            objectName: "answerStatus"
            visible: page.logged && text.length > 0
            text: viewModel ? viewModel.answerStatus : ""
            color: !!viewModel && viewModel.answerFailed ? (Theme.dark ? "#FF99A4" : "#C42B1C") : Theme.textPrimary
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            visible: !!viewModel && (viewModel.isLoading || viewModel.isOperatingConfirmations)
            running: visible
            Layout.alignment: Qt.AlignHCenter
        }
        GuardText {
            visible: page.logged && text.length > 0
            text: viewModel ? viewModel.confirmationLoadError : ""
        }
        // Steam lists more than are shown at a time.
        GuardText {
            objectName: "listedAtATime"
            visible: page.logged && !!viewModel && viewModel.listedCount > viewModel.confirmationCount
            text: viewModel ? Texts.format("SteamGuard_ConfirmationsListedAtATime_", [viewModel.maxListed]) : ""
            secondary: true
        }
        GuardText {
            visible: page.logged && !!viewModel && viewModel.hasLoadedConfirmations && viewModel.listedCount === 0
            text: Texts.text("LocalAuth_NoConfirmations")
            secondary: true
        }
        Repeater {
            model: page.logged && viewModel ? viewModel.confirmations : []
            ConfirmationItem {
                required property var modelData
                item: modelData
                page: viewModel
            }
        }
    }
}
