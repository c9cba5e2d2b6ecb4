// SPDX-License-Identifier: GPL-3.0-or-later
// The details of a stored Steam authenticator: device id, revocation code and the Steam data,
// masked until "Show/Hide" shows them (after the vault's unlock is asked again: the values are
// read only then).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property bool revealed: !!viewModel && viewModel.revealed
    readonly property string mask: "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF"
    Component.onCompleted: Theme.applyPalette(this)
    title: Texts.text("LocalAuth_SteamDetails")

    // The details as a list of cards, one a line.
    CardList {
        width: Math.min(parent.width, 720)
        CardListItem {
            label: Texts.text("LocalAuth_ShowAuthInfo")
            prompt: Texts.text("LocalAuth_ShowSteamAuthTip2")
            AccentButton {
                accented: false
                objectName: "showDetail"
                text: Texts.text("ShowHide")
                checkable: false
                onClicked: page.viewModel.toggleReveal()
            }
        }
        CardListItem {
            label: Texts.text("LocalAuth_SteamUUID")
            TextField {
                objectName: "deviceId"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: page.revealed
                // Read only once the password was given: a mask until then.
                text: !viewModel ? "" : page.revealed ? viewModel.deviceId : (viewModel.hasDeviceId ? page.mask : "")
            }
        }
        CardListItem {
            label: Texts.text("RecoveryCode")
            TextField {
                objectName: "recoverCode"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: page.revealed
                text: !viewModel ? "" : page.revealed ? viewModel.recoverCode : (viewModel.hasRecoverCode ? page.mask : "")
            }
        }
        CardListItem {
            label: "SteamGuard"
            prompt: Texts.text("LocalAuth_ShowSteamAuthTip1")
            controlBelow: true
            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                TextArea {
                    textFormat: TextEdit.PlainText
                    objectName: "steamData"
                    readOnly: true
                    selectByMouse: page.revealed
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    text: !viewModel ? "" : page.revealed ? viewModel.steamData : (viewModel.hasSteamData ? page.mask : "")
                }
            }
        }
    }
}
