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

    ColumnLayout {
        id: form
        width: Math.min(parent.width, 640)
        spacing: 10
        Text { text: Texts.text("GeneralAuth_ImportText"); color: Theme.textPrimary }
        TextArea {
            objectName: "secretCode"
            Layout.fillWidth: true
            Layout.preferredHeight: 80
            wrapMode: TextEdit.WrapAnywhere
            placeholderText: Texts.text("LocalAuth_SecretOrLink")
            text: root.viewModel ? root.viewModel.secretCode : ""
            onTextChanged: if (root.viewModel) root.viewModel.secretCode = text
        }
        GridLayout {
            visible: root.generic
            columns: 4
            columnSpacing: 12
            Text { text: Texts.text("LocalAuth_Type"); color: Theme.textPrimary }
            ComboBox {
                model: ["HOTP", "TOTP"]
                currentIndex: root.viewModel ? root.viewModel.authType : 1
                onActivated: root.viewModel.authType = currentIndex
            }
            Text { text: Texts.text("LocalAuth_Algorithm"); color: Theme.textPrimary }
            ComboBox {
                model: ["SHA1", "SHA256", "SHA512"]
                currentIndex: root.viewModel ? root.viewModel.hmacType : 0
                onActivated: root.viewModel.hmacType = currentIndex
            }
            Text { text: Texts.text("LocalAuth_Period"); color: Theme.textPrimary }
            SpinBox { from: 1; to: 300; value: root.viewModel ? root.viewModel.period : 30; onValueModified: root.viewModel.period = value }
            Text { text: Texts.text("LocalAuth_Digits"); color: Theme.textPrimary }
            SpinBox { from: 1; to: 10; value: root.viewModel ? root.viewModel.codeDigits : 6; onValueModified: root.viewModel.codeDigits = value }
        }
        RowLayout {
            spacing: 10
            TextField {
                objectName: "currentCode"
                Layout.preferredWidth: 200
                font.pixelSize: 20
                text: root.viewModel ? root.viewModel.currentCode : ""
                onTextEdited: root.viewModel.currentCode = text
            }
            Button { text: Texts.text("GeneralAuth_Code"); onClicked: root.viewModel.generateCode() }
        }
        Text { text: Texts.text("GeneralAuth_Name"); color: Theme.textPrimary }
        TextField {
            objectName: "authenticatorName"
            Layout.fillWidth: true
            maximumLength: 32
            placeholderText: Texts.text("Warning_PleaseEnterAuthName")
            text: root.viewModel ? root.viewModel.authenticatorName : ""
            onTextEdited: root.viewModel.authenticatorName = text
        }
        AccentButton { text: Texts.text("Import"); onClicked: root.viewModel.importToken() }
    }
}
