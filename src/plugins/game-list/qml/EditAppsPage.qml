// SPDX-License-Identifier: GPL-3.0-or-later
// The edited apps: every app with a stored edit and what it changed, with filter, sort and
// search; "Save & Apply" writes the edits into Steam (closing and restarting Steam after asking),
// export and import move them through ".stmbak" files, and each row opens the app's editor and
// undoes its edit, one field or all of it (asked first).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

PageBase {
    id: page
    property EditAppsPageViewModel viewModel: EditAppsPageViewModel {}
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel)
            viewModel.setShown(visible)
    }
    // Hidden by another section of the frame, or going with the frame as the person moves on.
    onVisibleChanged: if (viewModel) viewModel.setShown(visible)
    Component.onDestruction: if (viewModel) viewModel.setShown(false)

    component Badge: Rectangle {
        property alias text: label.text
        property color tint: Theme.dark ? "#15FFFFFF" : "#0A000000"
        property color ink: Theme.textSecondary
        radius: 4
        color: tint
        implicitWidth: label.implicitWidth + 12
        implicitHeight: label.implicitHeight + 4
        Text { id: label; textFormat: Text.PlainText; anchors.centerIn: parent; color: parent.ink; font.pixelSize: 11 }
    }

    title: GameListTexts.text("L10nGames_EditTitle", "Edited games")
    description: viewModel ? viewModel.gameCountSummary + " · " + viewModel.changeCountSummary : ""
    actionContent: Component {
        // One row where it fits, else two a row.
        HeaderActionFlow {
            room: page.actionRoom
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
    }
    // The lists scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        // Search, filter and sort, with expand and collapse at the right end while they all fit
        // on one line; narrower, they wrap.
        Flow {
            id: filters
            objectName: "filterRow"
            Layout.fillWidth: true
            spacing: 8
            // Wide enough for the search box's whole hint (beside the search mark).
            readonly property real searchWidth: Math.max(260, Math.ceil(hintWidth.advanceWidth) + search.leftPadding + 8 + 32)
            readonly property real filterWidth: 220
            readonly property real sortWidth: 170
            // Where the search box and the two drop-downs do not fit on one line, the box takes a
            // line of its own and the drop-downs share the next one (or take one each), all
            // reaching the row's right edge, as the cards below do.
            readonly property bool wrapped: searchWidth + filterWidth + sortWidth + 2 * spacing > width
            readonly property bool pairFits: filterWidth + sortWidth + spacing <= width
            readonly property real pairShare: (width - spacing) / (filterWidth + sortWidth)
            SearchBox {
                id: search
                objectName: "editedSearch"
                placeholderText: GameListTexts.text("L10nGames_EditSearch", "Search edited games")
                text: viewModel ? viewModel.searchText : ""
                onTextEdited: viewModel.searchText = text
                width: filters.wrapped ? filters.width : filters.searchWidth
                TextMetrics { id: hintWidth; font: search.font; text: search.placeholderText }
            }
            ComboBox {
                objectName: "editedFilter"
                model: viewModel ? viewModel.filters : []
                currentIndex: viewModel ? viewModel.filterIndex : 0
                onActivated: index => viewModel.filterIndex = index
                width: !filters.wrapped ? filters.filterWidth
                                        : (filters.pairFits ? Math.floor(filters.filterWidth * filters.pairShare) : filters.width)
                height: search.height
            }
            ComboBox {
                objectName: "editedSort"
                model: viewModel ? viewModel.sortOptions : []
                currentIndex: viewModel ? viewModel.sortIndex : 0
                onActivated: index => viewModel.sortIndex = index
                width: !filters.wrapped ? filters.sortWidth
                                        : (filters.pairFits ? filters.width - filters.spacing - Math.floor(filters.filterWidth * filters.pairShare) : filters.width)
                height: search.height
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
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: !!viewModel && !viewModel.hasVisibleGames
                text: viewModel ? viewModel.emptyMessage : ""
                color: Theme.textSecondary
            }
            ListView {
                anchors.fill: parent
                clip: true
                spacing: 8
                model: viewModel ? viewModel.filteredGames : []
                ScrollBar.vertical: ScrollBar {}
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    objectName: "editedRow-" + modelData.appId
                    readonly property bool narrow: width <= 540
                    // As wide as the row above, as the other lists' cards are (the scroll bar
                    // lies over the edge while it shows).
                    width: ListView.view.width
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
                        // The header: the app with its summary, its actions at the right; on a
                        // narrow row (540 or less) the badges go below the name and the actions
                        // below the title, so that the name keeps the row's width.
                        GridLayout {
                            Layout.fillWidth: true
                            columns: row.narrow ? 1 : 2
                            columnSpacing: 8
                            rowSpacing: 4
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                Button {
                                    text: row.modelData.isExpanded ? "▾" : "▸"
                                    flat: true
                                    implicitWidth: 32
                                    Accessible.name: row.modelData.displayName
                                    onClicked: viewModel.setExpanded(row.modelData.appId, !row.modelData.isExpanded)
                                }
                                // The app's header picture; the default picture while it cannot be loaded.
                                Rectangle {
                                    Layout.preferredWidth: 76
                                    Layout.preferredHeight: 36
                                    radius: 4
                                    clip: true
                                    color: Theme.dark ? "#15FFFFFF" : "#0A000000"
                                    Image {
                                        objectName: "defaultThumbnail"
                                        anchors.fill: parent
                                        visible: thumbnail.status !== Image.Ready
                                        source: "qrc:/Lumora/GameList/Assets/defaultappimage.png"
                                        fillMode: Image.PreserveAspectCrop
                                    }
                                    Image {
                                        id: thumbnail
                                        objectName: "thumbnail"
                                        anchors.fill: parent
                                        source: Pictures.source(row.modelData.headerImage)
                                        sourceSize.width: 152
                                        fillMode: Image.PreserveAspectCrop
                                        asynchronous: true
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    GridLayout {
                                        Layout.fillWidth: true
                                        columns: row.narrow ? 1 : 3
                                        columnSpacing: 6
                                        rowSpacing: 2
                                        // A long name gives way (elided) before the badges do.
                                        Text {
                                            textFormat: Text.PlainText
                                            objectName: "editedName"
                                            text: row.modelData.displayName
                                            color: Theme.textPrimary
                                            font.weight: Font.DemiBold
                                            elide: Text.ElideRight
                                            Layout.fillWidth: true
                                            Layout.maximumWidth: Math.ceil(implicitWidth)
                                        }
                                        Row {
                                            spacing: 5
                                            Badge { text: row.modelData.changeBadge; tint: Theme.dark ? "#163C5C" : "#DEEEFF"; ink: Theme.dark ? "#B7DDFF" : "#174B73" }
                                            Badge {
                                                text: row.modelData.installStatus
                                                tint: row.modelData.isInstalled ? (Theme.dark ? "#393D1B" : "#DFF6DD") : (Theme.dark ? "#15FFFFFF" : "#0A000000")
                                                ink: row.modelData.isInstalled ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
                                            }
                                        }
                                        Item { visible: !row.narrow; Layout.fillWidth: true }
                                    }
                                    // Cut on a narrow row; the pointer on it shows it whole.
                                    Text {
                                        id: metadata
                                        textFormat: Text.PlainText
                                        objectName: "editedMetadata"
                                        text: row.modelData.metadata
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                        HoverHandler { id: metadataHover }
                                        TextToolTip {
                                            objectName: "editedMetadataTip"
                                            visible: metadataHover.hovered && metadata.truncated
                                            text: row.modelData.metadata
                                        }
                                    }
                                }
                            }
                            // Flat buttons as wide as their labels, so that a narrow row keeps them in.
                            Row {
                                objectName: "editedActions"
                                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                                spacing: 6
                                Button { objectName: "editButton"; text: GameListTexts.text("Edit", "Edit"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.editApp(row.modelData.appId) }
                                Button {
                                    objectName: "undoButton"
                                    text: GameListTexts.text("L10nGames_EditUndo", "Undo")
                                    flat: true
                                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                    palette.windowText: Theme.dark ? "#FF99A4" : "#C42B1C"
                                    onClicked: viewModel.undoEdit(row.modelData.appId)
                                }
                            }
                        }
                        ColumnLayout {
                            visible: row.modelData.isExpanded
                            Layout.fillWidth: true
                            Layout.leftMargin: 40
                            spacing: 4
                            // Basic info: each field with its old value struck through, and its own undo.
                            RowLayout {
                                visible: row.modelData.hasBasicChanges
                                spacing: 6
                                Text { textFormat: Text.PlainText; text: GameListTexts.text("L10nGames_EditBasicBranch", "Basic info changes"); color: Theme.textPrimary; font.pixelSize: 13; font.weight: Font.DemiBold }
                                Badge { text: row.modelData.basicChangeBadge; tint: Theme.dark ? "#163C5C" : "#DEEEFF"; ink: Theme.dark ? "#B7DDFF" : "#174B73" }
                            }
                            Repeater {
                                model: row.modelData.basicChanges
                                delegate: RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 12
                                    spacing: 8
                                    Text { textFormat: Text.PlainText; text: modelData.label; color: Theme.textSecondary; font.pixelSize: Theme.captionSize; Layout.preferredWidth: 76; elide: Text.ElideRight }
                                    Text { textFormat: Text.PlainText; text: modelData.originalValue; color: Theme.textSecondary; font.pixelSize: Theme.captionSize; font.strikeout: true; wrapMode: Text.Wrap; Layout.fillWidth: true; Layout.maximumWidth: Math.min(260, Math.ceil(implicitWidth)) }
                                    Text { textFormat: Text.PlainText; text: "→"; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                                    Text { textFormat: Text.PlainText; text: modelData.newValue; color: Theme.textPrimary; font.pixelSize: 13; font.weight: Font.DemiBold; wrapMode: Text.Wrap; Layout.fillWidth: true }
                                    Button {
                                        text: GameListTexts.text("L10nGames_EditUndo", "Undo")
                                        flat: true
                                        implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                        font.pixelSize: Theme.captionSize
                                        onClicked: viewModel.undoField(row.modelData.appId, modelData.field)
                                    }
                                }
                            }
                            RowLayout {
                                visible: row.modelData.hasLaunchChanges
                                Layout.fillWidth: true
                                spacing: 6
                                Text { textFormat: Text.PlainText; text: GameListTexts.text("L10nGames_EditLaunchBranch", "Launch option changes"); color: Theme.textPrimary; font.pixelSize: 13; font.weight: Font.DemiBold }
                                Badge { text: row.modelData.launchChangeBadge; tint: Theme.dark ? "#433519" : "#FFF4CE"; ink: Theme.dark ? "#FCE100" : "#9D5D00" }
                                Item { Layout.fillWidth: true }
                                Button {
                                    text: GameListTexts.text("L10nGames_EditUndo", "Undo")
                                    flat: true
                                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                    font.pixelSize: Theme.captionSize
                                    onClicked: viewModel.undoField(row.modelData.appId, "Launch")
                                }
                            }
                            Repeater {
                                model: row.modelData.launchChanges
                                delegate: RowLayout {
                                    required property var modelData
                                    spacing: 8
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 12
                                    Badge {
                                        text: modelData.statusLabel
                                        tint: modelData.status === 0 ? (Theme.dark ? "#393D1B" : "#DFF6DD")
                                            : modelData.status === 1 ? (Theme.dark ? "#433519" : "#FFF4CE")
                                            : modelData.status === 2 ? (Theme.dark ? "#442726" : "#FDE7E9") : (Theme.dark ? "#15FFFFFF" : "#0A000000")
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        text: (modelData.label.length > 0 ? modelData.label + ":  " : "") + modelData.commandSummary
                                            + (modelData.workingDir.length > 0 ? "  ·  " + modelData.workingDir : "")
                                            + (modelData.platform.length > 0 ? "  ·  " + modelData.platform : "")
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.captionSize
                                        font.family: "monospace"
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

    // Over the whole page, not only over its content below the header.
    DialogFrame {
        objectName: "editDialog"
        parent: page
        visible: !!viewModel && !!viewModel.editor
        title: GameListTexts.text("GameList_EditAppInfo", "Edit game information")
        acceptText: GameListTexts.text("Save", "Save")
        acceptEnabled: !!viewModel && !!viewModel.editor && !viewModel.editor.isChangingImage
        closePolicy: Popup.NoAutoClose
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
}
