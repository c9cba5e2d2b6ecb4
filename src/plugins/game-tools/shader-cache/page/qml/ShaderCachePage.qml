// SPDX-License-Identifier: GPL-3.0-or-later
// The game cache cleaner page: rescan, the three selections with their thresholds, the cache list
// (each row's path opens its folder) and the clean command; the confirmation comes from the view
// model's environment. Every value is a binding to the view model and every button one of its
// commands.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header

PageBase {
    id: page
    property var viewModel
    readonly property bool busy: !!viewModel && viewModel.isBusy
    // The theme's palette for the standard controls.
    Component.onCompleted: {
        Theme.applyPalette(page)
        if (viewModel)
            viewModel.rescan()
    }
    onViewModelChanged: if (viewModel) viewModel.rescan()

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
    }
    // A whole number from `from` to `to` (the box holds it in range).
    component Threshold: NumericUpDown {
        signal edited(int number)
        Layout.preferredWidth: 156
        editable: true
        value: 0
        onValueModified: edited(value)
    }
    component Card: Rectangle {
        Layout.fillWidth: true
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        border.width: 1
    }

    title: Texts.text("GameTools_Shader_Title", "Clean game caches")
    subtitle: GameToolsHeader.author.length > 0 ? Texts.format("Plugin_Author", [GameToolsHeader.author], "Author: {0}") : ""
    description: Texts.text("GameTools_Shader_Description",
                            "Scan and clear supported game, launcher, and graphics shader caches.")
    actionContent: Component {
        ToolPageHeader {
            Button {
                objectName: "rescan"
                visible: !viewModel || !viewModel.isScanning
                enabled: !!viewModel && !viewModel.isBusy
                flat: true
                text: Texts.text("GameTools_Shader_Rescan", "Rescan")
                onClicked: viewModel.rescan()
            }
            Button {
                objectName: "cancelScan"
                visible: !!viewModel && viewModel.isScanning
                flat: true
                text: Texts.text("Cancel", "Cancel")
                onClicked: viewModel.cancelScan()
            }
        }
    }

    ColumnLayout {
        id: content
        width: Math.min(parent.width, 1040)
        spacing: 12

        InfoBox {
            Layout.fillWidth: true
            severity: 2
            message: Texts.text("GameTools_Shader_Recompile",
                                "After you clear shader caches, games may stutter on the first launch while they recompile shaders.")
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    objectName: "status"
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: viewModel ? viewModel.statusText : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
                AccentButton {
                    objectName: "clean"
                    text: Texts.text("GameTools_Shader_Clean", "Clean selected")
                    enabled: !!viewModel && viewModel.canClean
                    onClicked: viewModel.clean()
                }
            }
            ProgressBar {
                Layout.fillWidth: true
                visible: page.busy
                indeterminate: true
            }
        }

        // The caches of the last scan, shown while it found at least one.
        ColumnLayout {
            objectName: "cacheList"
            Layout.fillWidth: true
            visible: rows.count > 0
            enabled: !page.busy
            spacing: 8
            Text {
                textFormat: Text.PlainText
                text: Texts.text("GameTools_Shader_Cache", "Cache and path")
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            Card {
                implicitHeight: selection.implicitHeight + 24
                ColumnLayout {
                    id: selection
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 10
                    GridLayout {
                        columns: 2
                        columnSpacing: 10
                        rowSpacing: 8
                        ColumnLayout {
                            Layout.preferredWidth: 156
                            spacing: 4
                            Caption {
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: Texts.text("GameTools_Shader_AgeDays", "Older than (days)")
                            }
                            Threshold {
                                objectName: "minimumAgeDays"
                                Accessible.name: Texts.text("GameTools_Shader_AgeDays", "Older than (days)")
                                from: 0
                                to: 36500
                                value: viewModel && viewModel.minimumAgeDays !== undefined ? viewModel.minimumAgeDays : 0
                                onEdited: (number) => viewModel.minimumAgeDays = number
                            }
                        }
                        // The two selections are one column of buttons of one width.
                        Button {
                            id: selectOld
                            objectName: "selectOld"
                            Layout.alignment: Qt.AlignBottom | Qt.AlignLeft
                            Layout.preferredWidth: Math.max(implicitWidth, selectLarge.implicitWidth)
                            text: Texts.text("GameTools_Shader_SelectOld", "Select older Steam shader caches")
                            onClicked: viewModel.selectOldSteamCaches()
                        }
                        ColumnLayout {
                            Layout.preferredWidth: 156
                            spacing: 4
                            Caption {
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: Texts.text("GameTools_Shader_SizeMb", "Larger than (MB)")
                            }
                            Threshold {
                                objectName: "minimumSizeMb"
                                Accessible.name: Texts.text("GameTools_Shader_SizeMb", "Larger than (MB)")
                                from: 0
                                to: 1000000
                                value: viewModel && viewModel.minimumSizeMb !== undefined ? viewModel.minimumSizeMb : 0
                                onEdited: (number) => viewModel.minimumSizeMb = number
                            }
                        }
                        Button {
                            id: selectLarge
                            objectName: "selectLarge"
                            Layout.alignment: Qt.AlignBottom | Qt.AlignLeft
                            Layout.preferredWidth: Math.max(implicitWidth, selectOld.implicitWidth)
                            text: Texts.text("GameTools_Shader_SelectLarge", "Select larger caches")
                            onClicked: viewModel.selectLargeCaches()
                        }
                    }
                    Button {
                        objectName: "selectAll"
                        text: Texts.text("GameTools_Shader_SelectAll", "Select all")
                        onClicked: viewModel.selectAll()
                    }
                }
            }
            Card {
                implicitHeight: rows.contentHeight + 2
                ListView {
                    id: rows
                    objectName: "cacheRows"
                    x: 1
                    y: 1
                    width: parent.width - 2
                    height: contentHeight
                    interactive: false
                    model: viewModel ? viewModel.rows : null
                    delegate: Rectangle {
                        id: row
                        required property int index
                        required property string name
                        required property string path
                        required property string size
                        required property string fileCount
                        required property string lastModified
                        required property bool canSelect
                        required property bool isSelected
                        width: rows.width
                        implicitHeight: rowLayout.implicitHeight + 16
                        color: "transparent"
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            visible: row.index < rows.count - 1
                            color: Theme.cardBorder
                        }
                        RowLayout {
                            id: rowLayout
                            x: 12
                            y: 8
                            width: parent.width - 24
                            spacing: 12
                            CheckBox {
                                objectName: "cacheCheck" + row.index
                                Layout.alignment: Qt.AlignVCenter
                                Accessible.name: row.name
                                enabled: row.canSelect
                                checked: row.isSelected
                                onClicked: viewModel.setSelected(row.index, checked)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: row.name
                                    color: Theme.textPrimary
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.bodySize
                                    font.weight: Font.DemiBold
                                }
                                // The path as a link: it opens the cache's folder.
                                Text {
                                    textFormat: Text.PlainText
                                    objectName: "cachePath" + row.index
                                    Layout.fillWidth: true
                                    text: row.path.length > 0 ? row.path : "\u2014"
                                    color: pathArea.containsMouse ? Qt.lighter(Theme.accent, 1.2) : Theme.accent
                                    font.pixelSize: 12
                                    font.underline: pathArea.containsMouse
                                    wrapMode: Text.WrapAnywhere
                                    Accessible.role: Accessible.Link
                                    Accessible.name: row.path
                                    Accessible.description: Texts.text("Settings_Storage_OpenFolder", "Open folder")
                                    ToolTip.visible: pathArea.containsMouse
                                    ToolTip.text: row.path
                                    MouseArea {
                                        id: pathArea
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        enabled: row.path.length > 0
                                        onClicked: viewModel.openCacheFolder(row.index)
                                    }
                                }
                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 14
                                    Caption { text: Texts.text("GameTools_Shader_Size", "Size") + " · " + row.size }
                                    Caption { text: Texts.text("GameTools_Shader_Files", "Files") + " · " + row.fileCount }
                                    Caption { text: Texts.text("GameTools_Shader_LastModified", "Last modified") + " · " + row.lastModified }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
