// SPDX-License-Identifier: GPL-3.0-or-later
// The details of a stored Steam authenticator: device id, revocation code and the Steam data.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }
    padding: Theme.pageMargin

    contentItem: ColumnLayout {
        spacing: 10
        GuardText { text: qsTr("Device id"); secondary: true }
        TextField { Layout.fillWidth: true; readOnly: true; selectByMouse: true; text: viewModel ? viewModel.deviceId : "" }
        GuardText { text: qsTr("Revocation code"); secondary: true }
        TextField { Layout.fillWidth: true; readOnly: true; selectByMouse: true; text: viewModel ? viewModel.recoverCode : "" }
        GuardText { text: qsTr("Steam data"); secondary: true }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea { readOnly: true; selectByMouse: true; font.family: "monospace"; text: viewModel ? viewModel.steamData : "" }
        }
    }
}
