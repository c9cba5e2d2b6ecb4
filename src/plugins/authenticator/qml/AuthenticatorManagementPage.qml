// SPDX-License-Identifier: GPL-3.0-or-later
// The per-token dialog: name, kind and account, and the actions that show or write the secret
// (each asks for a fresh unlock); a shown secret or QR code can be hidden again.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: root
    property var viewModel
    spacing: 12
    Component.onCompleted: Theme.applyPalette(this)

    GridLayout {
        columns: 2
        columnSpacing: 16
        Text { text: qsTr("Name"); color: Theme.textSecondary }
        Text { text: root.viewModel ? root.viewModel.authName : ""; color: Theme.textPrimary }
        Text { text: qsTr("Platform"); color: Theme.textSecondary }
        Text { text: root.viewModel ? root.viewModel.platform : ""; color: Theme.textPrimary }
        Text { text: qsTr("Steam account"); color: Theme.textSecondary; visible: !!root.viewModel && root.viewModel.hasAccountName }
        Text { text: root.viewModel ? root.viewModel.accountName : ""; color: Theme.textPrimary; visible: !!root.viewModel && root.viewModel.hasAccountName }
    }
    Flow {
        Layout.fillWidth: true
        spacing: 8
        Button { text: qsTr("Details"); onClicked: root.viewModel.showDetails() }
        Button { text: qsTr("Display QR Code"); onClicked: root.viewModel.showQrCode() }
        Button { text: qsTr("otpauth QR code"); visible: !!root.viewModel && !root.viewModel.isSteamAuthenticator; onClicked: root.viewModel.showOtpAuthQrCode() }
        Button { text: qsTr("Backup file"); onClicked: root.viewModel.exportToken() }
        Button { text: qsTr("Steam mobile-guard file"); visible: !!root.viewModel && root.viewModel.isSteamAuthenticator; onClicked: root.viewModel.exportMaFile() }
        Button {
            text: qsTr("Hide")
            visible: !!root.viewModel && (root.viewModel.secretText !== "" || root.viewModel.qrImageUrl !== "")
            onClicked: root.viewModel.hideSecret()
        }
    }
    TextField {
        objectName: "secretText"
        visible: text !== ""
        readOnly: true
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
    Item { Layout.fillHeight: true }
}
