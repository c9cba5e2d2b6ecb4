// SPDX-License-Identifier: GPL-3.0-or-later
// Adding or moving a Steam authenticator after a sign-in: the sign-in, then the phone number
// when Steam needs one, the code Steam sent (by SMS to a verified phone, else by e-mail), and the
// revocation code once the authenticator is stored.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property int step: viewModel ? viewModel.selectIndex : 0
    readonly property bool busy: !!viewModel && viewModel.isLoading
    readonly property bool bySms: !!viewModel && viewModel.isVerifyAccountPhone
    Component.onCompleted: Theme.applyPalette(this)
    title: Texts.text("SteamLoginImport_Title", "Add or move a Steam authenticator")

    ColumnLayout {
        width: Math.min(parent.width, 720)
        spacing: 12
        Stepper {
            Layout.fillWidth: true
            // Too narrow for the names side by side: the steps stack.
            dock: width < 110 * steps.length ? "Left" : "Top"
            steps: [Texts.text("SteamLoginImport_StepSignIn", "Sign in"), Texts.text("SteamLoginImport_StepAccount", "Account"),
                Texts.text("SteamLoginImport_StepCode", "Verification code"), Texts.text("SteamLoginImport_StepDone", "Done")]
            currentIndex: page.step
        }
        GuardCard {
            visible: page.step === 0
            title: Texts.text("SteamLoginImport_SignIn", "Sign in to Steam")
            SteamSignInForm { login: viewModel ? viewModel.login : null }
        }
        GuardCard {
            visible: page.step === 1 && !!viewModel && viewModel.requiresPhoneNumber
            title: Texts.text("SteamLoginImport_PhoneNumber", "Phone number")
            GuardText { text: Texts.text("SteamLoginImport_PhoneNeeded", "Steam needs a phone number on the account before an authenticator can be added."); secondary: true }
            TextField {
                Layout.fillWidth: true
                placeholderText: "+1 5551234567"
                text: viewModel ? viewModel.phoneNumberText : ""
                onTextEdited: viewModel.phoneNumberText = text
            }
        }
        GuardCard {
            visible: page.step === 2
            title: page.bySms ? Texts.text("SMSCode", "SMS verification code")
                              : Texts.text("EmailCode", "Email verification code")
            // Steam sends the code by SMS only to a verified phone; otherwise it comes by e-mail.
            InfoBox {
                objectName: page.bySms ? "smsCodeTip" : "emailCodeTip"
                Layout.fillWidth: true
                severity: 2
                title: Texts.text("Notice_Tray_Title", "Message prompt")
                message: page.bySms
                         ? Texts.text("LocalAuth_SMSCodeTip", "Please enter the SMS verification code sent to your phone.")
                         : Texts.text("LocalAuth_EmailCodeTip", "Please enter the verification code sent to your email address to allow acccess from the new device. ")
            }
            TextField {
                objectName: "phoneCode"
                Layout.fillWidth: true
                placeholderText: page.bySms ? Texts.text("SMSCode", "SMS verification code")
                                            : Texts.text("EmailCode", "Email verification code")
                text: viewModel ? viewModel.phoneCodeText : ""
                onTextEdited: viewModel.phoneCodeText = text
                onAccepted: viewModel.continueImport()
            }
        }
        GuardCard {
            visible: page.step >= 2 && !!viewModel && viewModel.revocationCodeText.length > 0
            title: Texts.text("RecoveryCode", "Recovery code")
            TextField {
                readOnly: true
                selectByMouse: true
                font.pixelSize: Theme.subtitleSize
                font.family: "monospace"
                text: viewModel ? viewModel.revocationCodeText : ""
            }
        }
        GuardCard {
            objectName: "phoneDialog"
            visible: !!viewModel && !!viewModel.phonePage
            title: Texts.text("SteamLoginImport_LinkPhone", "Link a phone number to the account")
            AddSteamAccountPhoneNumberPage {
                Layout.fillWidth: true
                viewModel: page.viewModel ? page.viewModel.phonePage : null
            }
            AccentButton {
                accented: false
                text: Texts.text("Cancel", "Cancel")
                onClicked: viewModel.cancelPhoneBinding()
            }
        }
        GuardText {
            objectName: "importDone"
            visible: page.step === 3
            text: Texts.text("SteamLoginImport_Stored", "The authenticator is stored in the vault.")
        }
        Rectangle {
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
                    text: Texts.text("SteamLoginImport_Unsaved", "The new authenticator is not saved yet. Save it to the vault or to a .maFile first, or it is lost.")
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    TextField {
                        id: maFilePath
                        Layout.fillWidth: true
                        placeholderText: Texts.text("SteamLoginImport_MaFilePath", "Path of the .maFile to write")
                    }
                    AccentButton {
                        accented: false
                        objectName: "saveMaFile"
                        text: Texts.text("SteamLoginImport_WriteMaFile", "Write .maFile")
                        enabled: maFilePath.text.length > 0
                        onClicked: viewModel.saveMaFile(maFilePath.text)
                    }
                }
            }
        }
        RowLayout {
            spacing: 8
            AccentButton {
                objectName: "continueImport"
                visible: page.step === 1 || page.step === 2
                text: page.busy ? Texts.text("SteamLoginImport_Working", "Working…") : Texts.text("Continue", "Continue")
                enabled: !page.busy
                onClicked: viewModel.continueImport()
            }
            AccentButton {
                accented: false
                visible: page.step > 0
                text: Texts.text("SteamLoginImport_StartAgain", "Start again")
                enabled: !page.busy && !!viewModel && !viewModel.hasUnsavedAuthenticator
                onClicked: viewModel.reset()
            }
        }
    }
}
