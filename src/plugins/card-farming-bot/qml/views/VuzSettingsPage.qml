// SPDX-License-Identifier: GPL-3.0-or-later
// The bot plugin's settings: the executable (picked, or downloaded from the bot's release with
// its progress shown), automatic start and the check before each start, the port of the bot's
// local interface, and the console's size. Every input is a two-way binding to the settings view
// model; the header imports the global configuration, sets the bot's key and reloads the
// configuration; the folder buttons open the bot program's folders.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    Component.onCompleted: Theme.applyPalette(page)
    property var viewModel
    property var service: viewModel ? viewModel.service : null
    title: Texts.text("L10nVuz_Text008")
    actionContent: Component {
        // One row where it fits beside the title, else two a row.
        HeaderActionFlow {
            objectName: "headerActions"
            room: page.actionRoom
            Button { objectName: "importConfig"; Layout.fillWidth: true; text: Texts.text("L10nVuz_Text009"); flat: true; onClicked: page.service.selectGlobalFiles() }
            Button { objectName: "setKey"; Layout.fillWidth: true; text: Texts.text("L10nVuz_Text010"); flat: true; onClicked: page.service.setEncryptionKey() }
            Button { objectName: "refreshConfig"; Layout.fillWidth: true; text: Texts.text("L10nVuz_Text011"); flat: true; onClicked: page.service.refreshConfig() }
        }
    }

    component SettingCard: Rectangle {
        default property alias content: row.data
        property string title
        property string description
        Layout.fillWidth: true
        implicitHeight: Math.max(64, row.implicitHeight + 24)
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: title; color: Theme.textPrimary; font.pixelSize: Theme.bodySize }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: description
                    visible: description.length > 0
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    elide: Text.ElideMiddle
                }
            }
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 8

        SettingCard {
            title: Texts.text("L10nVuz_Text002")
            description: service && service.exePath.length > 0 ? service.exePath : Texts.text("Vuz_NotSet")
            Button { objectName: "selectPath"; text: Texts.text("L10nVuz_Text003"); onClicked: service.selectProgramPath() }
            Button { text: Texts.text("L10nVuz_Text014"); onClicked: service.openFolder("VUZ") }
        }
        SettingCard {
            title: Texts.text("L10nVuz_Text005")
            description: service && service.downloadProgress >= 0
                         ? (service.downloadProgress > 0 ? Texts.format("L10nAccel_113", [service.downloadProgress])
                                                         : Texts.text("L10nAccel_112"))
                         : Texts.text("L10nVuz_Text004")
            ProgressBar {
                objectName: "downloadProgress"
                visible: !!service && service.downloadProgress >= 0
                from: 0; to: 100
                value: service ? Math.max(0, service.downloadProgress) : 0
                Layout.preferredWidth: 160
            }
            Button {
                objectName: "download"
                text: Texts.text("L10nAccel_044")
                enabled: !!service && service.downloadProgress < 0
                onClicked: service.downloadVUZ()
            }
        }
        SettingCard {
            title: Texts.text("Vuz_StartVUZWhenTheConsoleOpens")
            ToggleSwitch { styleClass: "OnlySwitch"; checked: !!viewModel && viewModel.autoRun; onToggleRequested: viewModel.autoRun = !checked }
        }
        SettingCard {
            title: Texts.text("Vuz_CheckTheExecutableAgainstItsRelease")
            ToggleSwitch { styleClass: "OnlySwitch"; checked: !!viewModel && viewModel.checkExe; onToggleRequested: viewModel.checkExe = !checked }
        }
        SettingCard {
            title: Texts.text("Vuz_PortOfTheLocalInterface")
            description: Texts.text("Vuz_127001OnlyTakes")
            NumericUpDown {
                from: 1; to: 65535; editable: true
                value: viewModel ? viewModel.port : 6242
                onValueModified: viewModel.port = value
            }
        }
        SettingCard {
            title: Texts.text("Vuz_TakeAFreePortWhenThis")
            ToggleSwitch { styleClass: "OnlySwitch"; checked: !!viewModel && viewModel.portRandom; onToggleRequested: viewModel.portRandom = !checked }
        }
        SettingCard {
            title: Texts.text("Vuz_ConsoleLinesKept")
            NumericUpDown {
                from: 200; to: 5000; stepSize: 100; editable: true
                value: viewModel ? viewModel.consoleMaxLine : 200
                onValueModified: viewModel.consoleMaxLine = value
            }
        }
        SettingCard {
            title: Texts.text("L10nVuz_Text024")
            NumericUpDown {
                from: 8; to: 24; editable: true
                value: viewModel ? viewModel.consoleFontSize : 14
                onValueModified: viewModel.consoleFontSize = value
            }
        }
        SettingCard {
            title: Texts.text("Vuz_FoldersOfTheBotProgram")
            Button { text: "config"; onClicked: service.openFolder("config") }
            Button { text: "plugins"; onClicked: service.openFolder("plugin") }
            Button { text: "www"; onClicked: service.openFolder("www") }
            Button { text: "logs"; onClicked: service.openFolder("Logs") }
        }
    }
}
