// SPDX-License-Identifier: GPL-3.0-or-later
// The phone-number dialog: the number, the e-mail confirmation, the SMS code.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property int step: viewModel ? viewModel.selectIndex : 0
    readonly property bool busy: !!viewModel && viewModel.isLoading
    Component.onCompleted: Theme.applyPalette(this)
    // Shown inside the sign-in import's card, under that card's title: as tall as its steps.
    implicitHeight: form.implicitHeight + 30

    ColumnLayout {
        id: form
        width: parent.width
        spacing: 10
        Stepper {
            Layout.fillWidth: true
            // Too narrow for the names side by side: the steps stack.
            dock: width < 110 * steps.length ? "Left" : "Top"
            steps: [Texts.text("SteamLoginImport_PhoneNumber"), Texts.text("LocalAuth_StepEmail"), Texts.text("SMSCode")]
            currentIndex: page.step
        }
        TextField {
            Layout.fillWidth: true
            placeholderText: "+1 5551234567"
            enabled: page.step === 0 && !page.busy
            text: viewModel ? viewModel.phoneNumberText : ""
            onTextEdited: viewModel.phoneNumberText = text
        }
        GuardText {
            visible: page.step === 1
            text: Texts.text("LocalAuth_PhoneEmailSent")
        }
        TextField {
            visible: page.step === 2
            Layout.fillWidth: true
            placeholderText: Texts.text("SMSCode")
            text: viewModel ? viewModel.codeText : ""
            onTextEdited: viewModel.codeText = text
        }
        AccentButton {
            text: page.step === 0 ? Texts.text("LocalAuth_AddPhoneNumber") : page.step === 1 ? Texts.text("LocalAuth_EmailConfirmed") : Texts.text("Verify")
            enabled: !page.busy
            onClicked: page.step === 0 ? viewModel.startBinding() : page.step === 1 ? viewModel.confirmEmail() : viewModel.verifyCode()
        }
    }
}
