// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a Steam authenticator in three steps: sign in (with the e-mail code when Steam asks),
// type the code the Steam app shows, save to the vault. While the new authenticator is not
// saved the page says so and offers a .maFile instead; it cannot be reset then.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    readonly property int step: viewModel ? viewModel.selectIndex : 0
    readonly property bool busy: !!viewModel && viewModel.loading
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }

    contentItem: Flickable {
        contentHeight: content.implicitHeight + 2 * Theme.pageMargin
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: Theme.pageMargin
            y: Theme.pageMargin
            width: Math.min(page.width - 2 * Theme.pageMargin, 720)
            spacing: 12

            Text {
                objectName: "pageTitle"
                text: qsTr("Add Steam Authenticator")
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }
            Stepper {
                Layout.fillWidth: true
                // Too narrow for the names side by side: the steps stack.
                dock: width < 110 * steps.length ? "Left" : "Top"
                steps: [qsTr("Sign in"), qsTr("Steam app code"), qsTr("Save")]
                currentIndex: page.step
            }

            GuardCard {
                objectName: "signInStep"
                visible: page.step === 0
                title: qsTr("Sign in with your Steam account")
                TextField {
                    Layout.fillWidth: true
                    placeholderText: qsTr("Steam account name")
                    text: viewModel ? viewModel.userNameText : ""
                    enabled: !page.busy
                    onTextEdited: viewModel.userNameText = text
                }
                TextField {
                    Layout.fillWidth: true
                    placeholderText: qsTr("Password")
                    echoMode: TextInput.Password
                    text: viewModel ? viewModel.passwordText : ""
                    enabled: !page.busy
                    onTextEdited: viewModel.passwordText = text
                }
                TextField {
                    visible: !!viewModel && viewModel.requireVerifyCode
                    Layout.fillWidth: true
                    placeholderText: qsTr("Code from the e-mail")
                    text: viewModel ? viewModel.verifyCodeText : ""
                    onTextEdited: viewModel.verifyCodeText = text
                }
                Button {
                    objectName: "signIn"
                    text: page.busy ? qsTr("Signing in…") : qsTr("Sign in")
                    enabled: !page.busy
                    onClicked: viewModel.login()
                }
            }

            GuardCard {
                objectName: "codeStep"
                visible: page.step === 1
                title: qsTr("Confirm Steam App Token Verification Code")
                GuardText {
                    text: qsTr("Open the Steam App and bind the token to the server. Enter the verification code on this page.")
                    secondary: true
                }
                TextField {
                    Layout.fillWidth: true
                    placeholderText: qsTr("Steam App Token Verification Code")
                    text: viewModel ? viewModel.code : ""
                    onTextEdited: viewModel.code = text
                }
                Button {
                    text: qsTr("Verify")
                    enabled: !page.busy
                    onClicked: viewModel.verifyCode()
                }
            }

            GuardCard {
                objectName: "revocationCard"
                visible: page.step >= 1 && !!viewModel && viewModel.revocationCodeText.length > 0
                title: qsTr("Revocation code")
                GuardText {
                    text: qsTr("Write this code down and keep it safe: it removes the authenticator from your account if you lose it.")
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
                title: qsTr("Save to the vault")
                Button {
                    objectName: "save"
                    text: qsTr("Save")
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
                        text: qsTr("The new authenticator is not saved yet. Save it to the vault or to a .maFile first, or it is lost.")
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        TextField {
                            id: maFilePath
                            Layout.fillWidth: true
                            placeholderText: qsTr("Path of the .maFile to write")
                        }
                        Button {
                            objectName: "saveMaFile"
                            text: qsTr("Write .maFile")
                            enabled: maFilePath.text.length > 0
                            onClicked: viewModel.saveMaFile(maFilePath.text)
                        }
                    }
                }
            }
        }
    }
}
