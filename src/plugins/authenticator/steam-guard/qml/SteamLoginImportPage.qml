// SPDX-License-Identifier: GPL-3.0-or-later
// Adding or moving a Steam authenticator after a sign-in: the sign-in, then the phone number
// when Steam needs one, the SMS code, and the revocation code once the authenticator is stored.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    readonly property int step: viewModel ? viewModel.selectIndex : 0
    readonly property bool busy: !!viewModel && viewModel.isLoading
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
                text: qsTr("Add or move a Steam authenticator")
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }
            Stepper {
                Layout.fillWidth: true
                // Too narrow for the names side by side: the steps stack.
                dock: width < 110 * steps.length ? "Left" : "Top"
                steps: [qsTr("Sign in"), qsTr("Account"), qsTr("SMS code"), qsTr("Done")]
                currentIndex: page.step
            }
            GuardCard {
                visible: page.step === 0
                title: qsTr("Sign in to Steam")
                SteamSignInForm { login: viewModel ? viewModel.login : null }
            }
            GuardCard {
                visible: page.step === 1 && !!viewModel && viewModel.requiresPhoneNumber
                title: qsTr("Phone number")
                GuardText { text: qsTr("Steam needs a phone number on the account before an authenticator can be added."); secondary: true }
                TextField {
                    Layout.fillWidth: true
                    placeholderText: "+1 5551234567"
                    text: viewModel ? viewModel.phoneNumberText : ""
                    onTextEdited: viewModel.phoneNumberText = text
                }
            }
            GuardCard {
                visible: page.step === 2
                title: qsTr("Enter the code Steam sent by SMS")
                TextField {
                    objectName: "phoneCode"
                    Layout.fillWidth: true
                    placeholderText: qsTr("SMS code")
                    text: viewModel ? viewModel.phoneCodeText : ""
                    onTextEdited: viewModel.phoneCodeText = text
                    onAccepted: viewModel.continueImport()
                }
            }
            GuardCard {
                visible: page.step >= 2 && !!viewModel && viewModel.revocationCodeText.length > 0
                title: qsTr("Revocation code")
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
                title: qsTr("Link a phone number to the account")
                AddSteamAccountPhoneNumberPage {
                    Layout.fillWidth: true
                    viewModel: page.viewModel ? page.viewModel.phonePage : null
                }
                Button {
                    text: qsTr("Cancel")
                    onClicked: viewModel.cancelPhoneBinding()
                }
            }
            GuardText {
                objectName: "importDone"
                visible: page.step === 3
                text: qsTr("The authenticator is stored in the vault.")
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
            RowLayout {
                spacing: 8
                Button {
                    objectName: "continueImport"
                    visible: page.step === 1 || page.step === 2
                    text: page.busy ? qsTr("Working…") : qsTr("Continue")
                    enabled: !page.busy
                    onClicked: viewModel.continueImport()
                }
                Button {
                    visible: page.step > 0
                    text: qsTr("Start again")
                    enabled: !page.busy && !!viewModel && !viewModel.hasUnsavedAuthenticator
                    onClicked: viewModel.reset()
                }
            }
        }
    }
}
