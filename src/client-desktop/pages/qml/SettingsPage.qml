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

    component Row2: RowLayout {
        property string label
        property string value
        default property alias trailing: trailingItem.data
        Layout.fillWidth: true
        Text {
            text: parent.label
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            Layout.fillWidth: true
        }
        Text {
            text: parent.value
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
        }
        Item {
            id: trailingItem
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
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
            header: qsTr("Display")
            Row2 {
                label: qsTr("Theme")
                ComboBox {
                    model: page.viewModel ? page.viewModel.themes : []
                    implicitWidth: 200
                }
            }
            Row2 {
                label: qsTr("Window background material")
                ComboBox {
                    model: page.viewModel ? page.viewModel.materials : []
                    textRole: "name"
                    implicitWidth: 200
                }
            }
            Text {
                text: qsTr("Accent color")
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
                    delegate: Rectangle {
                        required property string modelData
                        width: 48
                        height: 48
                        radius: Theme.controlCornerRadius
                        color: modelData
                    }
                }
            }
        }

        PageCard {
            objectName: "storage"
            header: qsTr("Storage")
            Repeater {
                model: [["Program", "App", "appSize"], ["Data", "AppData", "appDataSize"],
                    ["Cache", "Cache", "cacheSize"], ["Logs", "Logs", "logSize"]]
                delegate: Row2 {
                    required property var modelData
                    label: modelData[0]
                    value: page.viewModel ? page.viewModel[modelData[2]] : ""
                    Button {
                        text: qsTr("Open")
                        onClicked: page.viewModel.openFolder(modelData[1])
                    }
                }
            }
        }

        PageCard {
            header: "Steam"
            Row2 {
                label: qsTr("Steam program")
                value: page.viewModel && page.viewModel.steamProgramPath.length > 0 ? page.viewModel.steamProgramPath : "steam"
                Button {
                    text: qsTr("Choose")
                    onClicked: page.viewModel.selectSteamProgramLocation()
                }
            }
        }

        PageCard {
            objectName: "plugins"
            header: qsTr("Plugins")
            Repeater {
                model: page.viewModel ? page.viewModel.plugins : []
                delegate: Row2 {
                    required property var modelData
                    label: modelData.name
                    value: modelData.isDisable ? qsTr("Off") : qsTr("On")
                    Button {
                        text: qsTr("Delete")
                        enabled: modelData.isDisable
                        onClicked: page.viewModel.deletePlugin(modelData.id)
                    }
                }
            }
        }
    }
}
