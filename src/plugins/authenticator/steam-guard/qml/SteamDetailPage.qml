// SPDX-License-Identifier: GPL-3.0-or-later
// The details of a stored Steam authenticator: device id, revocation code and the Steam data,
// masked until "Show/Hide" shows them (after the vault's unlock is asked again).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    readonly property bool revealed: !!viewModel && viewModel.revealed
    readonly property string mask: "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF"
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }
    padding: Theme.pageMargin

    contentItem: ColumnLayout {
        spacing: 10
        RowLayout {
            spacing: 10
            GuardText { text: qsTr("View your Authenticator detailed data"); Layout.fillWidth: true }
            Button {
                objectName: "showDetail"
                text: qsTr("Show/Hide")
                checkable: false
                onClicked: page.viewModel.toggleReveal()
            }
        }
        GuardText {
            secondary: true
            Layout.fillWidth: true
            text: qsTr("After enabling two-step Authenticator in Steam, a recovery code is generated which you can use in Steam client to disable the Authenticator. Do remember and store it in a safe place.")
        }
        GuardText { text: qsTr("Device ID (uuid):"); secondary: true }
        TextField {
            objectName: "deviceId"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: page.revealed
            echoMode: page.revealed ? TextInput.Normal : TextInput.Password
            text: viewModel ? viewModel.deviceId : ""
        }
        GuardText { text: qsTr("Recovery code"); secondary: true }
        TextField {
            objectName: "recoverCode"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: page.revealed
            echoMode: page.revealed ? TextInput.Normal : TextInput.Password
            text: viewModel ? viewModel.recoverCode : ""
        }
        GuardText { text: "SteamGuard"; secondary: true }
        GuardText { text: qsTr("Complete data of your Steam Authenticator which can be imported into different softwares:"); secondary: true; Layout.fillWidth: true }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 120
            TextArea {
                objectName: "steamData"
                readOnly: true
                selectByMouse: page.revealed
                wrapMode: TextEdit.WrapAnywhere
                font.family: "monospace"
                text: !viewModel ? "" : page.revealed ? viewModel.steamData : (viewModel.steamData !== "" ? page.mask : "")
            }
        }
    }
}
