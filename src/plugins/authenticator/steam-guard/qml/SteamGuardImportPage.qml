// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a Steam authenticator from the Steam mobile app's files: the device id (or the whole
// steam_uuid.xml), the Steam Guard file and a name.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }

    contentItem: ColumnLayout {
        x: Theme.pageMargin
        spacing: 12
        anchors.margins: Theme.pageMargin
        Text {
            Layout.topMargin: Theme.pageMargin
            Layout.leftMargin: Theme.pageMargin
            text: qsTr("Import from the Steam mobile app")
            color: Theme.textPrimary
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
        }
        GuardCard {
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            title: qsTr("Device id (uuidKey of steam_uuid.xml, or the whole file)")
            TextField {
                objectName: "phoneImportUuid"
                Layout.fillWidth: true
                placeholderText: "android:…"
                text: viewModel ? viewModel.phoneImportUuid : ""
                onEditingFinished: viewModel.phoneImportUuid = text
            }
        }
        GuardCard {
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            title: qsTr("Steam Guard file")
            TextArea {
                objectName: "phoneImportSteamGuard"
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                wrapMode: TextEdit.WrapAnywhere
                placeholderText: "{\"shared_secret\": …}"
                text: viewModel ? viewModel.phoneImportSteamGuard : ""
                onEditingFinished: viewModel.phoneImportSteamGuard = text
            }
        }
        GuardCard {
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            title: qsTr("Name")
            TextField {
                objectName: "importAuthNewName"
                Layout.fillWidth: true
                maximumLength: 32
                text: viewModel ? viewModel.importAuthNewName : ""
                onEditingFinished: viewModel.importAuthNewName = text
            }
            Button {
                objectName: "importButton"
                text: qsTr("Import")
                onClicked: viewModel.import()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
