// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a Steam authenticator from the Steam mobile app's files: the device id (or the whole
// steam_uuid.xml), the Steam Guard file and a name.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(this)
    title: Texts.text("LocalAuth_ImportFromSteamApp")

    ColumnLayout {
        width: Math.min(parent.width, 720)
        spacing: 12
        GuardCard {
            title: Texts.text("LocalAuth_PhoneImportUuid")
            TextField {
                objectName: "phoneImportUuid"
                Layout.fillWidth: true
                placeholderText: "android:…"
                text: viewModel ? viewModel.phoneImportUuid : ""
                onEditingFinished: viewModel.phoneImportUuid = text
            }
        }
        GuardCard {
            title: Texts.text("LocalAuth_PhoneImportSteamGuard")
            TextArea {
                textFormat: TextEdit.PlainText
                objectName: "phoneImportSteamGuard"
                // Every secret of the authenticator: no input method keeps or learns it, and
                // nothing describes it (the automation of test builds leaves it out).
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                wrapMode: TextEdit.WrapAnywhere
                placeholderText: "{\"shared_secret\": …}"
                text: viewModel ? viewModel.phoneImportSteamGuard : ""
                onEditingFinished: viewModel.phoneImportSteamGuard = text
            }
        }
        GuardCard {
            title: Texts.text("Name")
            TextField {
                objectName: "importAuthNewName"
                Layout.fillWidth: true
                maximumLength: 32
                text: viewModel ? viewModel.importAuthNewName : ""
                onEditingFinished: viewModel.importAuthNewName = text
            }
            AccentButton {
                objectName: "importButton"
                text: Texts.text("Import")
                onClicked: viewModel.import()
            }
        }
    }
}
