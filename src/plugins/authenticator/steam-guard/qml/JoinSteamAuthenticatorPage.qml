// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a Steam authenticator in three steps: sign in (with the e-mail code when Steam asks),
// type the code the Steam app shows, save to the vault. While the new authenticator is not
// saved the page says so and offers a .maFile instead; it cannot be reset then.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property int step: viewModel ? viewModel.selectIndex : 0
    readonly property bool busy: !!viewModel && viewModel.loading
    Component.onCompleted: Theme.applyPalette(this)
    title: Texts.text("LocalAuth_JoinSteamAuthenticator")

    ColumnLayout {
        width: Math.min(parent.width, 720)
        spacing: 12
        Stepper {
            Layout.fillWidth: true
            // Too narrow for the names side by side: the steps stack.
            dock: width < 110 * steps.length ? "Left" : "Top"
            steps: [Texts.text("IdleCard_SignIn"), Texts.text("LocalAuth_StepSteamAppCode"), Texts.text("Save")]
            currentIndex: page.step
        }

        GuardCard {
            objectName: "signInStep"
            visible: page.step === 0
            title: Texts.text("LocalAuth_SignInWithSteamAccount")
            TextField {
                Layout.fillWidth: true
                placeholderText: Texts.text("SteamAccount")
                text: viewModel ? viewModel.userNameText : ""
                enabled: !page.busy
                onTextEdited: viewModel.userNameText = text
            }
            TextField {
                Layout.fillWidth: true
                placeholderText: Texts.text("LocalAuth_Password")
                echoMode: TextInput.Password
                revealPasswordButton: true
                text: viewModel ? viewModel.passwordText : ""
                enabled: !page.busy
                onTextEdited: viewModel.passwordText = text
            }
            TextField {
                visible: !!viewModel && viewModel.requireVerifyCode
                Layout.fillWidth: true
                placeholderText: Texts.text("IdleCard_CodeFromTheEMail")
                text: viewModel ? viewModel.verifyCodeText : ""
                onTextEdited: viewModel.verifyCodeText = text
            }
            AccentButton {
                objectName: "signIn"
                text: page.busy ? Texts.text("LocalAuth_SigningIn") : Texts.text("IdleCard_SignIn")
                enabled: !page.busy
                onClicked: viewModel.login()
            }
        }

        GuardCard {
            objectName: "codeStep"
            visible: page.step === 1
            title: Texts.text("LocalAuth_JoinSteamAuthenticator_ConfirmSteamAppAuthenticatorCode")
            GuardText {
                text: Texts.text("LocalAuth_JoinSteamAuthenticator_InputSteamAppAuthenticatorCodeTips")
                secondary: true
            }
            TextField {
                Layout.fillWidth: true
                placeholderText: Texts.text("LocalAuth_JoinSteamAuthenticator_SteamAppAuthenticatorCode")
                text: viewModel ? viewModel.code : ""
                onTextEdited: viewModel.code = text
            }
            AccentButton {
                text: Texts.text("Verify")
                enabled: !page.busy
                onClicked: viewModel.verifyCode()
            }
        }

        GuardCard {
            objectName: "revocationCard"
            visible: page.step >= 1 && !!viewModel && viewModel.revocationCodeText.length > 0
            title: Texts.text("RecoveryCode")
            GuardText {
                text: Texts.text("LocalAuth_RevocationCodeTip")
                secondary: true
            }
            TextField {
                objectName: "revocationCode"
                readOnly: true
                selectByMouse: true
                font.pixelSize: Theme.subtitleSize
                font.family: "monospace"
                text: viewModel ? viewModel.revocationCodeText : ""
            }
        }

        GuardCard {
            objectName: "saveStep"
            visible: page.step === 2
            title: Texts.text("LocalAuth_SaveToVault")
            AccentButton {
                objectName: "save"
                text: Texts.text("Save")
                enabled: !page.busy
                onClicked: viewModel.save()
            }
        }

        Rectangle {
            objectName: "unsavedNote"
            visible: !!viewModel && viewModel.hasUnsavedAuthenticator
            Layout.fillWidth: true
            radius: Theme.controlCornerRadius
            color: Theme.dark ? "#433519" : "#FFF4CE"
            implicitHeight: unsavedColumn.implicitHeight + 20
            ColumnLayout {
                id: unsavedColumn
                x: 12
                y: 10
                width: parent.width - 24
                spacing: 8
                GuardText {
                    text: Texts.text("SteamLoginImport_Unsaved")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: maFilePath
                        Layout.fillWidth: true
                        placeholderText: Texts.text("SteamLoginImport_MaFilePath")
                    }
                    AccentButton {
                        accented: false
                        objectName: "saveMaFile"
                        text: Texts.text("SteamLoginImport_WriteMaFile")
                        enabled: maFilePath.text.length > 0
                        onClicked: viewModel.saveMaFile(maFilePath.text)
                    }
                }
            }
        }
    }
}
