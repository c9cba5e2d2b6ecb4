// SPDX-License-Identifier: GPL-3.0-or-later
// The edited apps: every app with a stored edit and what it changed, with filter, sort and
// search; "Save & Apply" writes the edits into Steam (closing and restarting Steam after asking),
// export and import move them through ".stmbak" files, and each row can undo its app's edit.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Control {
    id: page
    property EditAppsPageViewModel viewModel: EditAppsPageViewModel {}
    // The top-right corner the library frame covers (its floating tab strip).
    property size cornerReserve: Qt.size(0, 0)
    Component.onCompleted: Theme.applyPalette(this)

    component Badge: Rectangle {
        property alias text: label.text
        property color tint: Theme.dark ? "#15FFFFFF" : "#0A000000"
        property color ink: Theme.textSecondary
        radius: 4
        color: tint
        implicitWidth: label.implicitWidth + 12
        implicitHeight: label.implicitHeight + 4
        Text { id: label; anchors.centerIn: parent; color: parent.ink; font.pixelSize: 11 }
    }

    contentItem: ColumnLayout {
        spacing: 10
        SectionHeader {
            cornerReserve: page.cornerReserve
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.topMargin: 16
            title: GameListTexts.text("L10nGames_EditTitle", "Edited games")
            description: viewModel ? viewModel.gameCountSummary + "  ·  " + viewModel.changeCountSummary : ""
            Button { text: GameListTexts.text("Refresh", "Refresh"); flat: true; onClicked: viewModel.refresh() }
            Button { text: GameListTexts.text("Import", "Import"); flat: true; onClicked: viewModel.importBackup() }
            Button { text: GameListTexts.text("Export", "Export"); flat: true; enabled: !viewModel.isExportingBackup; onClicked: viewModel.exportBackup() }
            AccentButton {
                objectName: "applyButton"
                text: GameListTexts.text("L10nGames_SaveAndApply", "Save & Apply")

                enabled: viewModel && viewModel.canApply
                onClicked: viewModel.applyToSteam()
                ToolTip.visible: hovered
                ToolTip.text: GameListTexts.text("L10nGames_ApplyToSteamTip", "Apply edited game details to Steam (prompts to close and restart Steam if running)")
            }
        }
        // Search, filter and sort, with expand and collapse at the right end while they all fit
        // on one line; narrower, they wrap.
        Flow {
            id: filters
            objectName: "filterRow"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            spacing: 8
            TextField {
                placeholderText: GameListTexts.text("L10nGames_EditSearch", "Search edited games")
                text: viewModel ? viewModel.searchText : ""
                onTextEdited: viewModel.searchText = text
                width: Math.min(260, filters.width)
            }
            ComboBox {
                model: viewModel ? viewModel.filters : []
                currentIndex: viewModel ? viewModel.filterIndex : 0
                onActivated: index => viewModel.filterIndex = index
                width: Math.min(220, filters.width)
            }
            ComboBox {
                model: viewModel ? viewModel.sortOptions : []
                currentIndex: viewModel ? viewModel.sortIndex : 0
                onActivated: index => viewModel.sortIndex = index
                width: Math.min(170, filters.width)
            }
            TrailingGap { flow: filters }
            Row {
                spacing: 8
                Button { text: GameListTexts.text("GameList_Saves_ExpandAll", "Expand all"); flat: true; onClicked: viewModel.expandAll() }
                Button { text: GameListTexts.text("GameList_Saves_CollapseAll", "Collapse all"); flat: true; onClicked: viewModel.collapseAll() }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                visible: !!viewModel && !viewModel.hasVisibleGames
                text: viewModel ? viewModel.emptyMessage : ""
                color: Theme.textSecondary
            }
            ListView {
                anchors.fill: parent
                anchors.leftMargin: Theme.pageMargin
                anchors.rightMargin: Theme.pageMargin
                clip: true
                spacing: 8
                model: viewModel ? viewModel.filteredGames : []
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    required property var modelData
                    width: ListView.view.width - 12
                    height: rowColumn.implicitHeight + 20
                    radius: Theme.overlayCornerRadius
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    ColumnLayout {
                        id: rowColumn
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            Button {
                                text: modelData.isExpanded ? "▾" : "▸"
                                flat: true
                                implicitWidth: 32
                                onClicked: viewModel.setExpanded(modelData.appId, !modelData.isExpanded)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                RowLayout {
                                    Layout.fillWidth: true
                                    // A long name gives way (elided) before the badges do.
                                    Text {
                                        text: modelData.displayName
                                        color: Theme.textPrimary
                                        font.weight: Font.DemiBold
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        Layout.maximumWidth: Math.ceil(implicitWidth)
                                    }
                                    Badge { text: modelData.changeBadge; tint: Theme.dark ? "#433519" : "#FFF4CE"; ink: Theme.dark ? "#FCE100" : "#9D5D00" }
                                    Badge {
                                        text: modelData.installStatus
                                        tint: modelData.isInstalled ? (Theme.dark ? "#393D1B" : "#DFF6DD") : (Theme.dark ? "#15FFFFFF" : "#0A000000")
                                        ink: modelData.isInstalled ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
                                    }
                                    Item { Layout.fillWidth: true }
                                }
                                Text {
                                    text: modelData.metadata
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                            }
                            Button { text: GameListTexts.text("L10nGames_EditUndo", "Undo edit"); flat: true; onClicked: viewModel.undoEdit(modelData.appId) }
                        }
                        ColumnLayout {
                            visible: modelData.isExpanded
                            Layout.fillWidth: true
                            Layout.leftMargin: 40
                            spacing: 4
                            Repeater {
                                model: modelData.basicChanges
                                delegate: Text {
                                    required property var modelData
                                    text: modelData.label + ":  " + modelData.originalValue + "  →  " + modelData.newValue
                                    color: Theme.textPrimary
                                    font.pixelSize: Theme.captionSize
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                            }
                            Repeater {
                                model: modelData.launchChanges
                                delegate: RowLayout {
                                    required property var modelData
                                    spacing: 8
                                    Layout.fillWidth: true
                                    Badge {
                                        text: modelData.statusLabel
                                        tint: modelData.status === 0 ? (Theme.dark ? "#393D1B" : "#DFF6DD")
                                            : modelData.status === 1 ? (Theme.dark ? "#433519" : "#FFF4CE")
                                            : modelData.status === 2 ? (Theme.dark ? "#442726" : "#FDE7E9") : (Theme.dark ? "#15FFFFFF" : "#0A000000")
                                    }
                                    Text {
                                        text: (modelData.label.length > 0 ? modelData.label + ":  " : "") + modelData.commandSummary
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.captionSize
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        ToolTip.visible: tipArea.containsMouse
                                        ToolTip.text: modelData.commandDetails
                                        MouseArea { id: tipArea; anchors.fill: parent; hoverEnabled: true }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
