// SPDX-License-Identifier: GPL-3.0-or-later
// The per-token dialog: name, kind and account, and the actions that show or write the secret
// (each asks for a fresh unlock); a shown secret or QR code can be hidden again.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    Component.onCompleted: Theme.applyPalette(this)

    ColumnLayout {
        width: parent.width
        spacing: 12
        GridLayout {
            columns: 2
            columnSpacing: 16
            Text { textFormat: Text.PlainText; text: Texts.text("Name"); color: Theme.textSecondary }
            Text { textFormat: Text.PlainText; text: root.viewModel ? root.viewModel.authName : ""; color: Theme.textPrimary }
            Text { textFormat: Text.PlainText; text: Texts.text("LocalAuth_Platform"); color: Theme.textSecondary }
            Text { textFormat: Text.PlainText; text: root.viewModel ? root.viewModel.platform : ""; color: Theme.textPrimary }
            Text { textFormat: Text.PlainText; text: Texts.text("LocalAuth_SteamAccount"); color: Theme.textSecondary; visible: !!root.viewModel && root.viewModel.hasAccountName }
            Text { textFormat: Text.PlainText; text: root.viewModel ? root.viewModel.accountName : ""; color: Theme.textPrimary; visible: !!root.viewModel && root.viewModel.hasAccountName }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button { text: Texts.text("LocalAuth_Details"); onClicked: root.viewModel.showDetails() }
            Button { text: Texts.text("DisplayQRCode"); onClicked: root.viewModel.showQrCode() }
            Button { text: Texts.text("LocalAuth_OtpAuthQrCode"); visible: !!root.viewModel && !root.viewModel.isSteamAuthenticator; onClicked: root.viewModel.showOtpAuthQrCode() }
            Button { text: Texts.text("LocalAuth_BackupFile"); onClicked: root.viewModel.exportToken() }
            Button { text: Texts.text("LocalAuth_MaFile"); visible: !!root.viewModel && root.viewModel.isSteamAuthenticator; onClicked: root.viewModel.exportMaFile() }
            Button {
                text: Texts.text("LocalAuth_Hide")
                visible: !!root.viewModel && (root.viewModel.secretText !== "" || root.viewModel.qrImageUrl !== "")
                onClicked: root.viewModel.hideSecret()
            }
        }
        TextField {
            objectName: "secretText"
            visible: text !== ""
            readOnly: true
            // Shown to be read (and copied with the text menu), not edited.
            readOnlyStyle: true
            Layout.fillWidth: true
            font.family: "monospace"
            text: root.viewModel ? root.viewModel.secretText : ""
        }
        Image {
            objectName: "qrCode"
            visible: source != ""
            source: root.viewModel ? root.viewModel.qrImageUrl : ""
            Layout.preferredWidth: 300
            Layout.preferredHeight: 300
            fillMode: Image.PreserveAspectFit
            smooth: false
        }
    }
}
