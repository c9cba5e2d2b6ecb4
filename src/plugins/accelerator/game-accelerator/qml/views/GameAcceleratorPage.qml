// SPDX-License-Identifier: GPL-3.0-or-later
// The game accelerator's page: the game being accelerated, the user's games with search and the
// All / Recent filter, the empty states with quick picks of popular games, and the dialogs the
// service and the view model offer (library, region picker, install folder, installation).
// Without the partner library it only says that the feature is not available here.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Control {
    id: page
    property var viewModel
    readonly property var service: viewModel ? viewModel.service : null
    readonly property bool supported: !!viewModel && viewModel.isSupported
    function t(key, english) { return viewModel ? viewModel.text(key, english) : english }
    Component.onCompleted: Theme.applyPalette(this)

    background: Rectangle { color: Theme.windowBackground }

    contentItem: Item {
        Flickable {
            anchors.fill: parent
            contentHeight: content.implicitHeight + 2 * Theme.pageMargin
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: content
                x: Theme.pageMargin
                y: Theme.pageMargin
                width: page.width - 2 * Theme.pageMargin
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        objectName: "pageTitle"
                        Layout.fillWidth: true
                        text: page.t("GameAccelerator", "Game Acceleration")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.titleSize
                        font.weight: Font.DemiBold
                    }
                    Button {
                        visible: page.supported
                        text: page.t("GameAccelerator_ShowZentraAccelerator", "Show Zentra Accelerator")
                        onClicked: page.service.showXunYouWindowCommand()
                    }
                    Button {
                        visible: page.supported
                        text: page.t("GameAccelerator_InstallZentraAccelerator", "Install the Zentra Accelerator plugin")
                        onClicked: page.service.installAcceleratorCommand()
                    }
                }

                Rectangle {
                    objectName: "unavailableNote"
                    visible: !page.supported
                    Layout.fillWidth: true
                    implicitHeight: unavailable.implicitHeight + 40
                    radius: Theme.overlayCornerRadius
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    ColumnLayout {
                        id: unavailable
                        x: 20
                        y: 20
                        width: parent.width - 40
                        spacing: 6
                        Text {
                            text: page.t("GameAccelerator_NotAvailableTitle",
                                         "The partner accelerator is not available on this system")
                            color: Theme.textPrimary
                            font.pixelSize: Theme.subtitleSize
                            font.weight: Font.DemiBold
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                        Text {
                            text: page.t("GameAccelerator_NotAvailableDesc",
                                         "Game acceleration needs the partner's library for this processor (native/linux-x64/libxunyoucall64.so). Web acceleration and the other tools work without it.")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.bodySize
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }

                GameDetailCard {
                    visible: page.supported && !!page.service && page.service.hasCurrentAcceleratorGame
                    Layout.fillWidth: true
                    game: page.service ? page.service.currentAcceleratorGame : null
                    service: page.service
                    texts: page
                }

                // Toolbar: search and the filter tabs (below the search box on a narrow page).
                GridLayout {
                    id: toolbar
                    visible: page.supported
                    Layout.fillWidth: true
                    readonly property bool narrow: width <= 600
                    columns: narrow ? 1 : 3
                    columnSpacing: 8
                    rowSpacing: 6
                    TextField {
                        objectName: "searchBox"
                        Layout.fillWidth: true
                        placeholderText: page.t("GameAccelerator_SearchMyGamesPlaceholder", "Search my games (name or pinyin)...")
                        text: page.viewModel ? page.viewModel.searchText : ""
                        onTextEdited: page.viewModel.searchText = text
                        rightPadding: clear.visible ? clear.width + 8 : 8
                        ToolButton {
                            id: clear
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            visible: !!page.viewModel && page.viewModel.hasSearchText
                            text: "\u2715"
                            onClicked: page.viewModel.clearSearch()
                        }
                    }
                    Segmented {
                        objectName: "GameFilterTabs"
                        Layout.alignment: Qt.AlignLeft
                        labels: page.viewModel ? [page.viewModel.allFilterLabel, page.viewModel.recentFilterLabel] : []
                        currentIndex: page.viewModel && page.viewModel.selectedFilterIndex === 1 ? 1 : 0
                        onPicked: index => page.viewModel.selectedFilterIndex = index
                    }
                    AccentButton {
                        text: "+ " + page.t("GameAccelerator_AddGame", "Add Game")
                        onClicked: page.viewModel.openGameLibrary()
                    }
                }

                Text {
                    visible: page.supported && !!page.viewModel && page.viewModel.hasAnyGames
                    text: page.viewModel ? page.viewModel.summaryText : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }

                ProgressBar {
                    visible: page.supported && !!page.service && page.service.isLoadingGames
                    indeterminate: true
                    Layout.fillWidth: true
                }

                Repeater {
                    model: page.supported && page.viewModel ? page.viewModel.filteredGames : []
                    delegate: GameRow {
                        required property var modelData
                        Layout.fillWidth: true
                        game: modelData
                        service: page.service
                        texts: page
                    }
                }

                EmptyState {
                    objectName: "noMatchState"
                    visible: page.supported && !!page.viewModel && page.viewModel.isFilteredEmpty
                    Layout.fillWidth: true
                    title: page.t("GameAccelerator_MyGames_NoMatchTitle", "No matching games in My Games")
                    description: page.t("GameAccelerator_MyGames_NoMatchDesc", "Clear your filters or search the full game library to add it.")
                    Row {
                        spacing: 8
                        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                        Button { text: page.t("GameAccelerator_ClearFilter", "Clear Filter"); onClicked: page.viewModel.clearFilter() }
                        AccentButton {
                            text: page.t("GameAccelerator_MyGames_SearchInLibrary", "Search in Library")
                            onClicked: page.viewModel.searchCurrentQueryInLibrary()
                        }
                    }
                }

                EmptyState {
                    objectName: "emptyState"
                    visible: page.supported && !!page.viewModel && page.viewModel.isCompletelyEmpty
                    Layout.fillWidth: true
                    title: page.t("GameAccelerator_MyGames_EmptyTitle", "No games added yet")
                    description: page.t("GameAccelerator_MyGames_EmptyDesc", "Pick your favorite Steam or online games from the library to configure regions and accelerate.")
                    AccentButton {
                        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                        text: "+ " + page.t("GameAccelerator_MyGames_AddFromLibrary", "Add from Game Library")
                        onClicked: page.viewModel.openGameLibrary()
                    }
                    Flow {
                        visible: !!page.viewModel && page.viewModel.hasQuickPickHotGames
                        width: Math.min(implicitWidth, 560)
                        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                        spacing: 6
                        Text {
                            text: page.t("GameAccelerator_MyGames_QuickPickLabel", "Quick add popular:")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            height: 26
                            verticalAlignment: Text.AlignVCenter
                        }
                        Repeater {
                            model: page.viewModel ? page.viewModel.quickPickHotGames : []
                            delegate: Button {
                                required property var modelData
                                text: "+ " + modelData.name
                                font.pixelSize: 12
                                onClicked: page.viewModel.quickAddHotGame(modelData.id)
                            }
                        }
                    }
                }
            }
        }

        GameLibraryDialog {
            anchors.fill: parent
            library: page.viewModel ? page.viewModel.gameLibrary : null
            texts: page
        }
        RegionPickerDialog {
            anchors.fill: parent
            picker: page.service ? page.service.regionPicker : null
            texts: page
        }
        PathAskDialog {
            anchors.fill: parent
            ask: page.service ? page.service.installFolderAsk : null
            texts: page
        }
        InstallDialog {
            anchors.fill: parent
            dialog: page.service ? page.service.installDialog : null
            texts: page
        }
    }
}
