// SPDX-License-Identifier: GPL-3.0-or-later
// The manual import: the pasted secret or otpauth link, the code settings of a generic token, the
// preview code and the name.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    readonly property bool generic: !!viewModel && viewModel.platform === 13
    Component.onCompleted: Theme.applyPalette(this)

    // The form as a list of cards, a setting a card.
    CardList {
        id: form
        width: Math.min(parent.width, 720)
        CardListItem {
            label: Texts.text("GeneralAuth_ImportText")
            controlBelow: true
            TextArea {
                textFormat: TextEdit.PlainText
                objectName: "secretCode"
                Layout.fillWidth: true
                Layout.preferredHeight: 80
                wrapMode: TextEdit.WrapAnywhere
                placeholderText: Texts.text("LocalAuth_SecretOrLink")
                text: root.viewModel ? root.viewModel.secretCode : ""
                onTextChanged: if (root.viewModel) root.viewModel.secretCode = text
            }
        }
        CardListItem {
            visible: root.generic
            label: Texts.text("LocalAuth_Type")
            ComboBox {
                Layout.fillWidth: true
                model: ["HOTP", "TOTP"]
                currentIndex: root.viewModel ? root.viewModel.authType : 1
                onActivated: root.viewModel.authType = currentIndex
            }
        }
        CardListItem {
            visible: root.generic
            label: Texts.text("LocalAuth_Algorithm")
            ComboBox {
                Layout.fillWidth: true
                model: ["SHA1", "SHA256", "SHA512"]
                currentIndex: root.viewModel ? root.viewModel.hmacType : 0
                onActivated: root.viewModel.hmacType = currentIndex
            }
        }
        CardListItem {
            visible: root.generic
            label: Texts.text("LocalAuth_Period")
            NumericUpDown {
                Layout.fillWidth: true
                from: 1; to: 300
                value: root.viewModel ? root.viewModel.period : 30
                onValueModified: root.viewModel.period = value
            }
        }
        CardListItem {
            visible: root.generic
            label: Texts.text("LocalAuth_Digits")
            NumericUpDown {
                Layout.fillWidth: true
                from: 1; to: 10
                value: root.viewModel ? root.viewModel.codeDigits : 6
                onValueModified: root.viewModel.codeDigits = value
            }
        }
        CardListItem {
            label: Texts.text("LocalAuth_VerifyCode")
            prompt: Texts.text("GeneralAuth_VerifySuccessfulImport")
            TextField {
                objectName: "currentCode"
                Layout.fillWidth: true
                font.pixelSize: 20
                text: root.viewModel ? root.viewModel.currentCode : ""
                onTextEdited: root.viewModel.currentCode = text
            }
            Button { text: Texts.text("GeneralAuth_Code"); onClicked: root.viewModel.generateCode() }
        }
        CardListItem {
            label: Texts.text("GeneralAuth_Name")
            TextField {
                objectName: "authenticatorName"
                Layout.fillWidth: true
                maximumLength: 32
                placeholderText: Texts.text("Warning_PleaseEnterAuthName")
                text: root.viewModel ? root.viewModel.authenticatorName : ""
                onTextEdited: root.viewModel.authenticatorName = text
            }
        }
        AccentButton {
            objectName: "importButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 38
            Layout.topMargin: 7
            text: Texts.text("Import")
            onClicked: root.viewModel.importToken()
        }
    }
}
