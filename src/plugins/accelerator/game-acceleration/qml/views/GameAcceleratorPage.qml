// SPDX-License-Identifier: GPL-3.0-or-later
// The game accelerator's page: the game being accelerated, the user's games with search and the
// All / Recent filter, the empty states with quick picks of popular games, and the dialogs the
// service and the view model offer (library, region picker, install folder, installation).
// Without the partner library it only says that the feature is not available here.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property var service: viewModel ? viewModel.service : null
    readonly property bool supported: !!viewModel && viewModel.isSupported
    readonly property bool hasGames: !!viewModel && viewModel.hasAnyGames
    // Shown as a page of its own: its title and the partner client's buttons; inside the
    // accelerator page's tab, only the tab's content.
    property bool standalone: true
    function t(key, english) { return viewModel ? viewModel.text(key, english) : english }
    Component.onCompleted: Theme.applyPalette(this)

    title: page.standalone ? page.t("GameAccelerator", "Game Acceleration") : ""
    actionContent: page.standalone ? actions : null
    Component {
        id: actions
        // Held to the room the header leaves them, the buttons narrow down to their minimum
        // widths, their captions wrapping onto a second line (cut past it, whole in a tool tip).
        RowLayout {
            spacing: 8
            PlainButton {
                objectName: "showPartnerClient"
                visible: page.supported
                Layout.fillWidth: true
                Layout.minimumWidth: 90
                Layout.maximumWidth: Math.ceil(implicitWidth)
                lines: 2
                glyph: "openWindow"
                text: page.t("GameAccelerator_ShowZentraAccelerator", "Show Zentra Accelerator")
                onClicked: page.service.showXunYouWindowCommand()
            }
            PlainButton {
                objectName: "installPartnerClient"
                visible: page.supported
                Layout.fillWidth: true
                Layout.minimumWidth: 90
                Layout.maximumWidth: Math.ceil(implicitWidth)
                lines: 2
                glyph: "download"
                text: page.t("GameAccelerator_InstallZentraAccelerator", "Install the Zentra Accelerator plugin")
                onClicked: page.service.installAcceleratorCommand()
            }
        }
    }

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 10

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
                    textFormat: Text.PlainText
                    text: page.t("GameAccelerator_NotAvailableTitle",
                                 "The partner accelerator is not available on this system")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subtitleSize
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Text {
                    textFormat: Text.PlainText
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
            objectName: "currentGameCard"
            visible: page.supported && !!page.service && page.service.hasCurrentAcceleratorGame
            Layout.fillWidth: true
            game: page.service ? page.service.currentAcceleratorGame : null
            service: page.service
            texts: page
        }

        BusyLine {
            objectName: "loadingBar"
            visible: page.supported && !!page.service && page.service.isLoadingGames
            Layout.fillWidth: true
        }

        // Toolbar: search and the filter tabs (below the search box at 600 and narrower).
        Rectangle {
            objectName: "gameToolbar"
            visible: page.supported && page.hasGames
            Layout.fillWidth: true
            implicitHeight: toolbar.implicitHeight + 16
            radius: Theme.controlCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            GridLayout {
                id: toolbar
                x: 10
                y: 8
                width: parent.width - 20
                readonly property bool narrow: parent.width <= 600
                columns: narrow ? 1 : 2
                columnSpacing: 8
                rowSpacing: 6
                SearchBox {
                    objectName: "searchBox"
                    Layout.fillWidth: true
                    placeholderText: page.t("GameAccelerator_SearchMyGamesPlaceholder", "Search my games (name or pinyin)...")
                    text: page.viewModel ? page.viewModel.searchText : ""
                    onTextEdited: page.viewModel.searchText = text
                    onCleared: page.viewModel.clearSearch()
                }
                TabStrip {
                    objectName: "GameFilterTabs"
                    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                    labels: page.viewModel ? [page.viewModel.allFilterLabel, page.viewModel.recentFilterLabel] : []
                    selectsOnClick: false
                    currentIndex: page.viewModel && page.viewModel.selectedFilterIndex === 1 ? 1 : 0
                    onPicked: index => page.viewModel.selectedFilterIndex = index
                }
            }
        }

        // The summary line, with the way into the library.
        RowLayout {
            visible: page.supported && page.hasGames
            Layout.fillWidth: true
            Layout.leftMargin: 2
            Layout.rightMargin: 2
            spacing: 8
            Text {
                textFormat: Text.PlainText
                objectName: "summaryText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: page.viewModel ? page.viewModel.summaryText : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideRight
            }
            SubtleButton {
                objectName: "addGameButton"
                glyph: "add"
                glyphSize: 12
                text: page.t("GameAccelerator_AddGame", "Add Game")
                font.pixelSize: 12
                onClicked: page.viewModel.openGameLibrary()
            }
        }

        ColumnLayout {
            objectName: "gameList"
            visible: page.supported && !!page.viewModel && page.viewModel.hasFilteredGames
            Layout.fillWidth: true
            spacing: 6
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
        }

        EmptyState {
            objectName: "noMatchState"
            visible: page.supported && !!page.viewModel && page.viewModel.isFilteredEmpty
            Layout.fillWidth: true
            verticalPadding: 28
            title: page.t("GameAccelerator_MyGames_NoMatchTitle", "No matching games in My Games")
            description: page.t("GameAccelerator_MyGames_NoMatchDesc", "Clear your filters or search the full game library to add it.")
            Row {
                spacing: 8
                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                PlainButton { padding: 12; text: page.t("GameAccelerator_ClearFilter", "Clear Filter"); onClicked: page.viewModel.clearFilter() }
                AccentButton {
                    padding: 12
                    topPadding: 4
                    bottomPadding: 4
                    text: page.t("GameAccelerator_MyGames_SearchInLibrary", "Search in Library")
                    onClicked: page.viewModel.searchCurrentQueryInLibrary()
                }
            }
        }

        EmptyState {
            objectName: "emptyState"
            visible: page.supported && !!page.viewModel && page.viewModel.isCompletelyEmpty
            Layout.fillWidth: true
            verticalPadding: 36
            showIcon: true
            title: page.t("GameAccelerator_MyGames_EmptyTitle", "No games added yet")
            description: page.t("GameAccelerator_MyGames_EmptyDesc", "Pick your favorite Steam or online games from the library to configure regions and accelerate.")
            AccentButton {
                objectName: "addFromLibrary"
                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                padding: 14
                topPadding: 6
                bottomPadding: 6
                glyph: "add"
                font.weight: Font.DemiBold
                text: page.t("GameAccelerator_MyGames_AddFromLibrary", "Add from Game Library")
                onClicked: page.viewModel.openGameLibrary()
            }
            Flow {
                objectName: "quickPicks"
                visible: !!page.viewModel && page.viewModel.hasQuickPickHotGames
                // As wide as its pieces in one line, at most the card's width; centred.
                width: {
                    var used = 0
                    for (var i = 0; i < children.length; ++i)
                        if (children[i].visible && children[i].width > 0)
                            used += children[i].width + spacing
                    return Math.min(Math.max(0, used - spacing), parent ? parent.width : 560)
                }
                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                topPadding: 6
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: page.t("GameAccelerator_MyGames_QuickPickLabel", "Quick add popular:")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    height: 26
                    verticalAlignment: Text.AlignVCenter
                }
                Repeater {
                    model: page.viewModel ? page.viewModel.quickPickHotGames : []
                    delegate: PlainButton {
                        id: pick
                        required property var modelData
                        height: 26
                        padding: 8
                        topPadding: 3
                        bottomPadding: 3
                        onClicked: page.viewModel.quickAddHotGame(modelData.id)
                        contentItem: RowLayout {
                            spacing: 4
                            Icon { key: "add"; implicitWidth: 11; implicitHeight: 11; color: Theme.textPrimary }
                            Text {
                                textFormat: Text.PlainText
                                Layout.maximumWidth: 160
                                text: pick.modelData.name
                                color: Theme.textPrimary
                                font.pixelSize: 12
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }
    }

    // The dialogs over the page, not inside its scrolling content; the region picker over the whole
    // window, not only the tab area: the picker's height follows the window's.
    GameLibraryDialog {
        parent: page
        library: page.viewModel ? page.viewModel.gameLibrary : null
        texts: page
    }
    RegionPickerDialog {
        parent: page.Window.window?.contentItem ?? page
        picker: page.service ? page.service.regionPicker : null
        texts: page
    }
    PathAskDialog {
        parent: page
        ask: page.service ? page.service.installFolderAsk : null
        texts: page
    }
    InstallDialog {
        parent: page
        dialog: page.service ? page.service.installDialog : null
        texts: page
    }
}
