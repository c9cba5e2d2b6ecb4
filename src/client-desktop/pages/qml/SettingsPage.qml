// SPDX-License-Identifier: GPL-3.0-or-later
// The host's settings page: display, storage folders with their sizes, Steam and plugins.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Flickable {
    id: page
    property var viewModel
    contentHeight: column.implicitHeight + 2 * Theme.pageMargin
    clip: true
    Component.onCompleted: {
        Theme.applyPalette(page)
        if (viewModel)
            viewModel.refreshStorageSizes()
    }
    // The main window hands the view model over after the page is made.
    onViewModelChanged: if (viewModel) viewModel.refreshStorageSizes()
    // A label of the text table, in the language this run started with.
    function label(key) { return viewModel ? viewModel.text(key) : "" }

    component Row2: RowLayout {
        id: row
        property string label
        property string description
        property string value
        default property alias trailing: trailingItem.data
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: row.label
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                Layout.fillWidth: true
            }
            Text {
                objectName: row.objectName + ":description"
                visible: row.description.length > 0
                text: row.description
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Text {
            text: parent.value
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
        }
        // The row's controls side by side, each where a click reaches it.
        RowLayout {
            id: trailingItem
            spacing: 8
        }
    }

    ColumnLayout {
        id: column
        x: Theme.pageMargin
        y: Theme.pageMargin
        width: page.width - 2 * Theme.pageMargin
        spacing: 16

        Text {
            text: page.viewModel ? page.viewModel.name : ""
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleSize
        }

        PageCard {
            header: page.label("Settings_UI")
            Row2 {
                label: page.label("Settings_UI_StartDefaultPage")
                ComboBox {
                    objectName: "startPage"
                    model: page.viewModel ? page.viewModel.menuTabs : []
                    textRole: "name"
                    currentIndex: page.viewModel ? page.viewModel.startPageIndex : -1
                    onActivated: function(index) { page.viewModel.startPageIndex = index }
                    implicitWidth: 240
                }
            }
            Row2 {
                label: page.label("Settings_Theme")
                ComboBox {
                    objectName: "theme"
                    model: page.viewModel ? page.viewModel.themes : []
                    currentIndex: page.viewModel ? page.viewModel.themeIndex : 0
                    onActivated: function(index) { page.viewModel.themeIndex = index }
                    implicitWidth: 240
                }
            }
            // The language applies at the next start; the description says so.
            Row2 {
                objectName: "languageRow"
                label: page.label("Settings_Language")
                description: page.label("Settings_Language_RestartRequired")
                ComboBox {
                    objectName: "language"
                    model: page.viewModel ? page.viewModel.languages : []
                    textRole: "name"
                    currentIndex: page.viewModel ? page.viewModel.languageIndex : 0
                    onActivated: function(index) { page.viewModel.selectLanguage(page.viewModel.languages[index].key) }
                    implicitWidth: 240
                }
            }
            Row2 {
                label: page.label("Settings_UI_WindowTransparencyMaterial")
                ComboBox {
                    model: page.viewModel ? page.viewModel.materials : []
                    textRole: "name"
                    implicitWidth: 200
                }
            }
            Row2 {
                label: page.label("Settings_UI_CustomBackgroundImage")
                Row {
                    spacing: 8
                    Button {
                        objectName: "chooseBackground"
                        text: page.label("Settings_UI_SelectImage")
                        onClicked: page.viewModel.selectBackgroundImage()
                    }
                    Button {
                        text: page.label("Reset")
                        onClicked: page.viewModel.resetBackgroundImage()
                    }
                }
            }
            Text {
                text: page.label("Settings_ThemeAccent")
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
            }
            Flow {
                objectName: "accentPalette"
                Layout.fillWidth: true
                Layout.maximumWidth: 441
                spacing: 1
                Repeater {
                    model: page.viewModel ? page.viewModel.accentPalette : []
                    delegate: AbstractButton {
                        id: swatch
                        required property string modelData
                        required property int index
                        readonly property bool selectedAccent: !!page.viewModel && page.viewModel.accentIndex === index
                        width: 48
                        height: 48
                        hoverEnabled: true
                        Accessible.name: modelData
                        onClicked: page.viewModel.selectAccent(modelData)
                        background: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: swatch.modelData
                            border.width: 2
                            border.color: swatch.hovered || swatch.selectedAccent || swatch.visualFocus
                                          ? Theme.focusStroke : "transparent"
                        }
                        contentItem: Item {
                            Rectangle {
                                visible: swatch.selectedAccent
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 2
                                width: 20
                                height: 20
                                radius: 4
                                color: Theme.focusStroke
                                Icon { anchors.centerIn: parent; width: 16; height: 16; key: "check"; color: swatch.modelData }
                            }
                        }
                    }
                }
            }
        }

        PageCard {
            objectName: "menuOrder"
            header: page.label("L10nApp_MenuOrder")
            Text {
                text: page.label("L10nApp_MenuOrderMoveDescription")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
            }
            Repeater {
                model: page.viewModel ? page.viewModel.menuTabs : []
                delegate: RowLayout {
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    spacing: 8
                    Icon { width: 20; height: 20; key: modelData.icon; color: Theme.textPrimary }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.name
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                    }
                    Button {
                        text: "↑"
                        enabled: index > 0
                        Accessible.name: page.label("MoveUp")
                        onClicked: page.viewModel.moveMenuTab(index, index - 1)
                    }
                    Button {
                        text: "↓"
                        enabled: !!page.viewModel && index < page.viewModel.menuTabs.length - 1
                        Accessible.name: page.label("MoveDown")
                        onClicked: page.viewModel.moveMenuTab(index, index + 1)
                    }
                }
            }
        }

        PageCard {
            objectName: "storage"
            header: page.label("Settings_General_StorageSpace")
            Repeater {
                model: [["Settings_Storage_AppFolder", "App", "appSize"], ["Settings_General_AppData", "AppData", "appDataSize"],
                    ["Settings_General_CacheData", "Cache", "cacheSize"], ["Settings_General_LogsData", "Logs", "logSize"]]
                delegate: Row2 {
                    required property var modelData
                    label: page.label(modelData[0])
                    value: page.viewModel ? page.viewModel[modelData[2]] : ""
                    Button {
                        text: page.label("Settings_Storage_OpenFolder")
                        onClicked: page.viewModel.openFolder(modelData[1])
                    }
                }
            }
        }

        PageCard {
            header: page.label("Settings_Steam")
            Row2 {
                label: page.label("Settings_Steam_Path")
                value: page.viewModel && page.viewModel.steamProgramPath.length > 0 ? page.viewModel.steamProgramPath : "steam"
                Button {
                    text: page.label("Settings_Steam_SelectProgram")
                    onClicked: page.viewModel.selectSteamProgramLocation()
                }
            }
            Row2 {
                label: page.label("Settings_Steam_SteamStratParameter")
                value: page.viewModel ? page.viewModel.steamParameter : ""
                Button {
                    objectName: "editSteamParameter"
                    text: page.label("Edit")
                    onClicked: page.viewModel.editSteamParameter()
                }
            }
        }

        PageCard {
            objectName: "plugins"
            header: page.label("Settings_Plugin")
            Repeater {
                model: page.viewModel ? page.viewModel.plugins : []
                delegate: Row2 {
                    required property var modelData
                    label: modelData.name
                    value: modelData.isDisable ? page.label("Off") : page.label("On")
                    ToggleSwitch {
                        objectName: "pluginSwitch:" + modelData.id
                        checked: modelData.isEnabled
                        onToggleRequested: page.viewModel.switchEnablePlugin(modelData.id, !checked)
                    }
                    Button {
                        text: page.label("Delete")
                        enabled: modelData.isDisable
                        onClicked: page.viewModel.deletePlugin(modelData.id)
                    }
                }
            }
        }
    }
}
