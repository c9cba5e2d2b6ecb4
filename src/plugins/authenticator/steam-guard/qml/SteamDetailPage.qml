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

    ColumnLayout {
        width: parent.width
        spacing: 10
        RowLayout {
            spacing: 10
            GuardText { text: Texts.text("LocalAuth_ShowAuthInfo"); Layout.fillWidth: true }
            Button {
                objectName: "showDetail"
                text: Texts.text("ShowHide")
                checkable: false
                onClicked: page.viewModel.toggleReveal()
            }
        }
        GuardText {
            secondary: true
            Layout.fillWidth: true
            text: Texts.text("LocalAuth_ShowSteamAuthTip2")
        }
        GuardText { text: Texts.text("LocalAuth_SteamUUID"); secondary: true }
        TextField {
            objectName: "deviceId"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: page.revealed
            text: !viewModel ? "" : page.revealed ? viewModel.deviceId : (viewModel.hasDeviceId ? page.mask : "")
        }
        GuardText { text: Texts.text("RecoveryCode"); secondary: true }
        TextField {
            objectName: "recoverCode"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: page.revealed
            text: !viewModel ? "" : page.revealed ? viewModel.recoverCode : (viewModel.hasRecoverCode ? page.mask : "")
        }
        GuardText { text: "SteamGuard"; secondary: true }
        GuardText { text: Texts.text("LocalAuth_ShowSteamAuthTip1"); secondary: true; Layout.fillWidth: true }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            TextArea {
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
