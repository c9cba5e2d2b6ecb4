// SPDX-License-Identifier: GPL-3.0-or-later
// The library: search, sort, the layout switch (list, detailed, grid), the type, installed and
// cloud filters, and the apps as cards. Details, the editor and the hidden apps open as dialogs
// while their view model is set. Everything is a binding to the view model or one of its calls.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

PageBase {
    id: page
    property GameListPageViewModel viewModel: GameListPageViewModel {}
    readonly property int layout: viewModel ? viewModel.layoutIndex : 2
    // The app whose menu is open, and what decides which of its entries show.
    property int menuAppId: 0
    property bool menuInstalled: false
    property bool menuCloud: false
    function openAppMenu(appId, installed, cloud, anchor) {
        menuAppId = appId
        menuInstalled = installed
        menuCloud = cloud
        if (anchor)
            appMenu.popup(anchor, 0, anchor.height)
        else
            appMenu.popup()
    }
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel) {
            viewModel.setShown(visible)
            viewModel.activation()
        }
    }
    // Hidden by another section of the frame, or going with the frame as the person moves on.
    onVisibleChanged: if (viewModel) viewModel.setShown(visible)
    Component.onDestruction: if (viewModel) viewModel.setShown(false)

    title: viewModel ? viewModel.name : ""
    subtitle: viewModel ? viewModel.subtitle : ""
    description: GameListTexts.text("L10nGames_ListDescription", "Manage Steam library game details. Load the current account library while Steam is running, or the local Steam cache otherwise.")
    actionContent: Component {
        RowLayout {
            spacing: 6
            BusyIndicator {
                visible: !!viewModel && viewModel.isLoading
                running: visible
                implicitWidth: 24
                implicitHeight: 24
            }
            Button {
                text: GameListTexts.text("Refresh", "Refresh")
                flat: true
                onClicked: viewModel.refresh()
            }
            Button {
                text: GameListTexts.text("Game_Hidden", "Hidden Game")
                flat: true
                onClicked: viewModel.showHiddenApps()
            }
        }
    }
    // The cards scroll by themselves; without cards the page scrolls, so that the loading ring
    // or the empty state below the filters is never drawn over them on a short page.
    scrollDisabled: grid.count > 0

    ColumnLayout {
        width: parent.width
        height: page.scrollDisabled ? parent.height : implicitHeight
        spacing: 10


        // Steam's cache could not be read whole: which file, how many apps came through, and why.
        Label {
            textFormat: Text.PlainText
            objectName: "readFailureNotice"
            visible: text.length > 0
            text: viewModel ? viewModel.readFailureText : ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            padding: 8
            color: Theme.textPrimary
            background: Rectangle { color: Theme.severityBackgrounds[2]; radius: Theme.controlCornerRadius }
        }

        // The saved edits could not be read: the damaged file was kept aside, editing goes on.
        Label {
            textFormat: Text.PlainText
            objectName: "editsStoreNotice"
            visible: text.length > 0
            text: viewModel ? viewModel.editsStoreText : ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            padding: 8
            color: Theme.textPrimary
            background: Rectangle { color: Theme.severityBackgrounds[2]; radius: Theme.controlCornerRadius }
        }

        // Steam rewrote its game data while running: the saved edits wait for it to close.
        Label {
            textFormat: Text.PlainText
            objectName: "steamWaitNotice"
            visible: text.length > 0
            text: viewModel ? viewModel.steamWaitText : ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            padding: 8
            color: Theme.textPrimary
            background: Rectangle { color: Theme.severityBackgrounds[1]; radius: Theme.controlCornerRadius }
        }

        // Filters: one line with the layout switch at its right end when they all fit, else
        // wrapped onto as many lines as the page needs.
        Flow {
            id: filters
            objectName: "filterRow"
            Layout.fillWidth: true
            spacing: 8
            readonly property real controlHeight: 32
            readonly property real lineHeight: 36
            // Every control of the row stands on one centre line, on whichever line it wraps
            // to: the search box and the sort box are 32 high, the type filter 36.
            Item {
                objectName: "searchSlot"
                width: search.width
                height: filters.lineHeight
                SearchBox {
                    id: search
                    objectName: "searchBox"
                    anchors.verticalCenter: parent.verticalCenter
                    placeholderText: Texts.text("GameList_SearchByNameAppIDOr")
                    text: viewModel ? viewModel.searchText : ""
                    onTextEdited: viewModel.searchText = text
                    // At least 280, wider when the placeholder needs it, never past the row.
                    width: Math.min(Math.max(280, implicitWidth), filters.width)
                    height: filters.controlHeight
                }
            }
            Row {
                spacing: 8
                height: filters.lineHeight
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: GameListTexts.text("GameList_SortLabel", "Sort")
                    color: Theme.textSecondary
                }
                ComboBox {
                    objectName: "sortBox"
                    anchors.verticalCenter: parent.verticalCenter
                    model: viewModel ? viewModel.sortOptions : []
                    currentIndex: viewModel ? viewModel.sortIndex : 0
                    onActivated: index => viewModel.sortIndex = index
                    width: 140
                    height: filters.controlHeight
                }
            }
            Button {
                id: typeButton
                objectName: "typeFilter"
                text: viewModel ? viewModel.typeFilterString : ""
                // As wide as the chosen types' names (cut only where the row has no more room,
                // the whole list then in the tooltip), with its drop-down arrow after them.
                width: Math.min(Math.max(200, Math.ceil(typeLabel.implicitWidth) + leftPadding + rightPadding), filters.width)
                height: filters.lineHeight
                leftPadding: 11
                rightPadding: 11 + typeArrow.width + 8
                ToolTip.visible: hovered && typeLabel.truncated
                ToolTip.text: text
                contentItem: Text {
                    id: typeLabel
                    textFormat: Text.PlainText
                    objectName: "typeFilterText"
                    text: typeButton.text
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.captionSize
                }
                onClicked: typeMenu.open()
                Icon {
                    id: typeArrow
                    objectName: "typeFilterArrow"
                    anchors.right: parent.right
                    anchors.rightMargin: 11
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    key: "chevronDown"
                    color: Theme.textSecondary
                }
                Popup {
                    id: typeMenu
                    y: typeButton.height
                    width: typeButton.width
                    height: 260
                    padding: 6
                    background: Rectangle { color: Theme.dialogBackground; border.color: Theme.dialogBorder; radius: Theme.controlCornerRadius }
                    contentItem: ListView {
                        clip: true
                        model: viewModel ? viewModel.appTypeFiltres : []
                        delegate: CheckBox {
                            required property var modelData
                            width: ListView.view.width
                            checked: modelData.enable
                            text: modelData.localizationName + "  (" + modelData.count + ")"
                            onToggled: viewModel.setTypeEnabled(modelData.value, checked)
                        }
                    }
                }
            }
            // Toggle buttons that show whether they are on: the accent fill and a check mark
            // while on, their own icon while off.
            Row {
                spacing: 4
                height: filters.lineHeight
                TransparentToggleButton {
                    objectName: "installedFilter"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: !!viewModel && viewModel.isInstalledFilter
                    glyph: checked ? "check" : "play"
                    onToggleRequested: viewModel.isInstalledFilter = !viewModel.isInstalledFilter
                    text: GameListTexts.text("Installed", "Installed")
                    ToolTip.visible: hovered
                    ToolTip.text: GameListTexts.text("GameList_OnlyInstalled", "Show only installed games")
                }
                TransparentToggleButton {
                    objectName: "cloudFilter"
                    anchors.verticalCenter: parent.verticalCenter
                    checked: !!viewModel && viewModel.isCloudArchiveFilter
                    glyph: checked ? "check" : "cloud"
                    onToggleRequested: viewModel.isCloudArchiveFilter = !viewModel.isCloudArchiveFilter
                    text: GameListTexts.text("GameList_CloudArchiveSupported", "Cloud")
                    ToolTip.visible: hovered
                    ToolTip.text: GameListTexts.text("GameList_OnlyCloudArchive", "Only games that support Steam Cloud Save are displayed")
                }
            }
            TrailingGap { flow: filters }
            Row {
                objectName: "layoutSwitch"
                spacing: 2
                height: filters.lineHeight
                Repeater {
                    model: [GameListTexts.text("GameList_LayoutList", "List"), GameListTexts.text("GameList_LayoutCompactGrid", "Detailed"), GameListTexts.text("GameList_LayoutGrid", "Grid")]
                    delegate: AccentButton {
                        required property string modelData
                        required property int index
                        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                        height: filters.controlHeight
                        text: modelData
                        accented: page.layout === index
                        onClicked: viewModel.layoutIndex = index
                    }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            text: viewModel ? viewModel.foundText : ""
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
        }

        // The cards; while the first list loads, the ring, and without apps the empty state.
        ContentLoader {
            objectName: "appsLoader"
            Layout.fillWidth: true
            Layout.fillHeight: true
            isLoading: !!viewModel && viewModel.isLoading && grid.count === 0
            isShowNoResultText: grid.count === 0
            noResultMessage: GameListTexts.text("GameList_IsEmpty", "No game data retrieved")
            GridView {
                id: grid
                objectName: "appsRepeater"
                anchors.fill: parent
                anchors.leftMargin: -4
                anchors.rightMargin: -4
                clip: true
                model: viewModel ? viewModel.steamApps : null
                readonly property real minWidth: page.layout === 0 ? width : (page.layout === 1 ? 300 : 150)
                readonly property int columns: Math.max(1, Math.floor(width / (minWidth + 8)))
                cellWidth: width / columns
                cellHeight: page.layout === 0 ? 86 : (page.layout === 1 ? cellWidth * 215 / 460 + 110 : (cellWidth - 8) * 1.5 + 52)
                cacheBuffer: height
                ScrollBar.vertical: ScrollBar {}
                delegate: Item {
                    required property int appId
                    required property string name
                    required property string typeName
                    required property bool installed
                    required property string sizeText
                    required property bool cloud
                    required property bool edited
                    required property bool idling
                    required property string headerImage
                    required property string gridImage
                    width: grid.cellWidth
                    height: grid.cellHeight
                    GameCard {
                        anchors.fill: parent
                        anchors.margins: 4
                        mode: page.layout
                        appId: parent.appId
                        name: parent.name
                        typeName: parent.typeName
                        installed: parent.installed
                        sizeText: parent.sizeText
                        cloud: parent.cloud
                        edited: parent.edited
                        idling: parent.idling
                        headerImage: parent.headerImage
                        gridImage: parent.gridImage
                        onDetailsRequested: viewModel.showAppDetail(appId)
                        onStartRequested: viewModel.installOrStartApp(appId)
                        onMoreRequested: anchor => page.openAppMenu(appId, installed, cloud, anchor)
                        onContextMenuRequested: page.openAppMenu(appId, installed, cloud, null)
                    }
                }
            }
        }
    }

    // The app menu, shared by every card (its "more" button and its right-click). Entries that do
    // not apply to the app are hidden.
    component AppMenuItem: MenuItem {
        height: visible ? implicitHeight : 0
    }
    Menu {
        id: appMenu
        objectName: "appMenu"
        AppMenuItem { text: GameListTexts.text("GameList_ViewDetails", "View details"); onTriggered: viewModel.showAppDetail(page.menuAppId) }
        MenuSeparator {}
        AppMenuItem { text: GameListTexts.text("GameList_Play", "Start game"); visible: page.menuInstalled; onTriggered: viewModel.installOrStartApp(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_Install", "Install"); visible: !page.menuInstalled; onTriggered: viewModel.installOrStartApp(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_EditAppInfo", "Edit game information"); onTriggered: viewModel.editAppInfo(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_CloudArchiveManager", "Steam Cloud Archive Management"); visible: page.menuCloud; onTriggered: viewModel.manageCloudArchive(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("Achievement_Manage", "Manage achievement progress"); onTriggered: viewModel.unlockAchievement(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_AddAfkGameList", "Enable Idle Play Mode for waitlisted games"); onTriggered: viewModel.addIdleApp(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_NavToSteamView", "View in the Steam client"); onTriggered: viewModel.navAppToSteamView(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_NavScreenshotToSteamView", "Managing Screenshots in the Steam Client"); onTriggered: viewModel.navAppScreenshotToSteamView(page.menuAppId) }
        AppMenuItem { text: GameListTexts.text("GameList_OpenFolder", "Browse to the installation folder"); visible: page.menuInstalled; onTriggered: viewModel.openFolder(page.menuAppId) }
        Menu {
            title: GameListTexts.text("OpenLink", "Open Link")
            MenuItem { text: GameListTexts.text("GameList_OpenStoreUrl", "Open Steam store page"); onTriggered: viewModel.openAppLink(page.menuAppId, "") }
            MenuItem { text: GameListTexts.text("GameList_OpenSteamDBUrl", "SteamDB Info"); onTriggered: viewModel.openAppLink(page.menuAppId, "steamdb") }
            MenuItem { text: GameListTexts.text("GameList_OpenSteamCardUrl", "Steam Card Exchange"); onTriggered: viewModel.openAppLink(page.menuAppId, "steamcardexchange") }
        }
        MenuSeparator {}
        AppMenuItem {
            id: hideItem
            text: GameListTexts.text("GameList_HideTheGame", "Hide this game")
            onTriggered: viewModel.addHideApp(page.menuAppId)
            contentItem: Text {
                textFormat: Text.PlainText
                text: hideItem.text
                color: Theme.critical
                font: hideItem.font
                verticalAlignment: Text.AlignVCenter
                leftPadding: hideItem.indicator ? hideItem.indicator.width + hideItem.spacing : 0
            }
        }
    }

    // The dialogs lie over the whole page, not only over its content below the header.
    DialogFrame {
        objectName: "detailDialog"
        parent: page
        visible: !!viewModel && !!viewModel.detail
        title: viewModel && viewModel.detail ? viewModel.detail.displayName : ""
        headerText: viewModel ? viewModel.detailHeader : ""
        acceptText: ""
        rejectText: GameListTexts.text("Close", "Close")
        dialogWidth: 920
        dialogHeight: 760
        onRejected: viewModel.closeDetail()
        // A new page for each opening, dropped when the dialog closes: a closed dialog keeps no
        // emptied page that would still be laid out when the window is resized.
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: !!page.viewModel && !!page.viewModel.detail
            sourceComponent: GameDetailPage {
                viewModel: page.viewModel ? page.viewModel.detail : null
            }
        }
        Connections {
            target: viewModel ? viewModel.detail : null
            function onCloseRequested() { viewModel.closeDetail() }
        }
    }

    DialogFrame {
        objectName: "editDialog"
        parent: page
        visible: !!viewModel && !!viewModel.editor
        title: GameListTexts.text("GameList_EditAppInfo", "Edit game information")
        acceptText: GameListTexts.text("Save", "Save")
        rejectText: GameListTexts.text("Cancel", "Cancel")
        acceptEnabled: !!viewModel && !!viewModel.editor && !viewModel.editor.isChangingImage
        dialogWidth: 920
        dialogHeight: 760
        onAccepted: viewModel.closeEditor(true)
        onRejected: viewModel.closeEditor(false)
        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: !!page.viewModel && !!page.viewModel.editor
            sourceComponent: EditAppInfoPage {
                viewModel: page.viewModel ? page.viewModel.editor : null
            }
        }
    }

    DialogFrame {
        parent: page
        visible: !!viewModel && !!viewModel.hiddenApps
        title: GameListTexts.text("GameList_HideGameManger", "Manage list of hidden games")
        acceptText: ""
        rejectText: GameListTexts.text("Close", "Close")
        dialogWidth: 520
        dialogHeight: 520
        onRejected: viewModel.closeHiddenApps()
        HideAppsPage {
            Layout.fillWidth: true
            Layout.fillHeight: true
            viewModel: page.viewModel ? page.viewModel.hiddenApps : null
        }
    }
}
