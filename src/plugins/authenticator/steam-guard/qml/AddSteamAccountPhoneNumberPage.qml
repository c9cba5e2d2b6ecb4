// SPDX-License-Identifier: GPL-3.0-or-later
// The phone-number dialog: the number, the e-mail confirmation, the SMS code.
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
    background: Rectangle { color: Theme.dialogBackground }
    padding: Theme.pageMargin

    contentItem: ColumnLayout {
        spacing: 10
        Stepper {
            Layout.fillWidth: true
            // Too narrow for the names side by side: the steps stack.
            dock: width < 110 * steps.length ? "Left" : "Top"
            steps: [qsTr("Phone number"), qsTr("E-mail"), qsTr("SMS code")]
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
            text: qsTr("Steam sent an e-mail to the account's address. Open its link to confirm the number, then continue.")
        }
        TextField {
            visible: page.step === 2
            Layout.fillWidth: true
            placeholderText: qsTr("SMS code")
            text: viewModel ? viewModel.codeText : ""
            onTextEdited: viewModel.codeText = text
        }
        Button {
            text: page.step === 0 ? qsTr("Add phone number") : page.step === 1 ? qsTr("I confirmed the e-mail") : qsTr("Verify")
            enabled: !page.busy
            onClicked: page.step === 0 ? viewModel.startBinding() : page.step === 1 ? viewModel.confirmEmail() : viewModel.verifyCode()
        }
    }
}
