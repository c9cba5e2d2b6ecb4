// SPDX-License-Identifier: GPL-3.0-or-later
// The partner's game library: a toolbar (search, Hot / All tabs, refresh, the count and "hide
// added"), a loading bar, a grid of game cards (icon, name, Hot and Added badges; add, add and
// accelerate, or accelerate once added) and an empty state. Its Close button ends it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

DialogFrame {
    id: root
    property var library
    property var texts
    objectName: "gameLibrary"
    visible: !!library
    title: texts.t("GameAccelerator_AddGame", "Add Game")
    dialogWidth: 760
    // The library's own height follows the window: 200 less, within 360 to 500.
    dialogHeight: Math.max(360, Math.min(500, (parent ? parent.height : 0) - 200)) + 130

    // Toolbar.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: toolbar.implicitHeight + 16
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        ColumnLayout {
            id: toolbar
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 6
            GridLayout {
                Layout.fillWidth: true
                readonly property bool narrow: parent.width <= 560
                columns: narrow ? 2 : 3
                columnSpacing: 8
                rowSpacing: 6
                SearchBox {
                    objectName: "librarySearch"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.fillWidth: true
                    placeholderText: root.texts.t("GameAccelerator_SearchLibraryPlaceholder", "Search all supported games by name or pinyin...")
                    text: root.library ? root.library.searchText : ""
                    onTextEdited: root.library.searchText = text
                    onCleared: root.library.clearSearch()
                }
                TabStrip {
                    objectName: "LibraryCategoryTabs"
                    Layout.row: parent.narrow ? 1 : 0
                    Layout.column: parent.narrow ? 0 : 1
                    Layout.columnSpan: parent.narrow ? 2 : 1
                    Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                    labels: [root.texts.t("GameAccelerator_Library_Hot", "Hot Games"), root.texts.t("GameAccelerator_Library_All", "All Games")]
                    selectsOnClick: false
                    currentIndex: root.library && root.library.selectedCategoryIndex !== 0 ? 1 : 0
                    onPicked: index => root.library.selectedCategoryIndex = index
                }
                SubtleButton {
                    objectName: "libraryRefresh"
                    Layout.row: 0
                    Layout.column: parent.narrow ? 1 : 2
                    Layout.alignment: Qt.AlignVCenter
                    padding: 8
                    topPadding: 5
                    bottomPadding: 5
                    enabled: !!root.library && !root.library.isLoading
                    glyph: "refresh"
                    glyphSize: 14
                    tip: root.texts.t("Refresh", "Refresh")
                    onClicked: root.library.refresh()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    objectName: "libraryCount"
                    Layout.fillWidth: true
                    text: root.library ? root.library.countSummary : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    elide: Text.ElideRight
                }
                CheckBox {
                    id: hideAdded
                    objectName: "hideAdded"
                    text: root.texts.t("GameAccelerator_Library_HideAdded", "Hide added")
                    font.pixelSize: 12
                    padding: 0
                    spacing: 6
                    checked: !!root.library && root.library.hideAdded
                    onToggled: root.library.hideAdded = checked
                    indicator: Rectangle {
                        x: hideAdded.leftPadding
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: 16
                        implicitHeight: 16
                        radius: 3
                        color: hideAdded.checked ? Theme.accent : Theme.controlFill
                        border.color: hideAdded.checked ? Theme.accent : Theme.controlStrongStroke
                        Icon { anchors.centerIn: parent; visible: hideAdded.checked; key: "check"; implicitWidth: 12; implicitHeight: 12; color: Theme.accentText }
                    }
                    contentItem: Text {
                        textFormat: Text.PlainText
                        leftPadding: hideAdded.indicator.width + hideAdded.spacing
                        text: hideAdded.text
                        font: hideAdded.font
                        color: Theme.textPrimary
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    BusyLine {
        visible: !!root.library && root.library.isLoading
        Layout.fillWidth: true
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true

        GridView {
            id: grid
            objectName: "libraryGrid"
            anchors.fill: parent
            anchors.rightMargin: 4
            visible: !!root.library && root.library.hasFilteredItems
            clip: true
            // As many columns of at least 295 as fit, stretched to fill the row; 7 between them.
            readonly property int columns: Math.max(1, Math.floor((width + 7) / (295 + 7)))
            cellWidth: Math.floor(width / columns)
            cellHeight: 62 + 7
            // The dialog's items: a card stays while its game is shown and follows its item.
            model: root.library ? root.library.filteredItems : null
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: cell
                required property var item
                objectName: "libraryCard"
                width: grid.cellWidth
                height: grid.cellHeight
                Rectangle {
                    anchors.fill: parent
                    anchors.rightMargin: 7
                    anchors.bottomMargin: 7
                    radius: Theme.controlCornerRadius
                    color: Theme.cardBackground
                    border.color: cardHover.hovered ? Theme.controlStroke : Theme.cardBorder
                    HoverHandler { id: cardHover }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        anchors.topMargin: 8
                        anchors.bottomMargin: 8
                        spacing: 8
                        GameIcon {
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            Layout.alignment: Qt.AlignVCenter
                            source: Pictures.remote(cell.item.iconUrl)
                            name: cell.item.name
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 3
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: cell.item.name
                                color: Theme.textPrimary
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                ToolTip.visible: nameHover.hovered && truncated
                                ToolTip.text: text
                                HoverHandler { id: nameHover }
                            }
                            Flow {
                                Layout.fillWidth: true
                                spacing: 5
                                visible: cell.item.isHot || cell.item.isAdded
                                Rectangle {
                                    visible: cell.item.isHot
                                    radius: 9
                                    color: Theme.severityBackgrounds[2]
                                    implicitWidth: hotTag.implicitWidth + 12
                                    implicitHeight: hotTag.implicitHeight + 2
                                    width: implicitWidth
                                    height: implicitHeight
                                    Text {
                                        id: hotTag
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: root.texts.t("GameAccelerator_Library_TagHot", "Hot")
                                        color: Theme.severityIcons[2]
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                    }
                                }
                                Rectangle {
                                    objectName: "libraryAddedBadge"
                                    visible: cell.item.isAdded
                                    radius: 9
                                    color: Theme.severityBackgrounds[1]
                                    implicitWidth: addedTag.implicitWidth + 12
                                    implicitHeight: addedTag.implicitHeight + 2
                                    width: implicitWidth
                                    height: implicitHeight
                                    Text {
                                        id: addedTag
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: root.texts.t("GameAccelerator_Library_Added", "Added")
                                        color: Theme.severityIcons[1]
                                        font.pixelSize: 11
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 4
                            AccentButton {
                                objectName: "libraryAdd"
                                visible: cell.item.isNotAdded
                                // As wide as its caption: the room it does not take is the name's.
                                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                implicitHeight: 28
                                padding: 8
                                topPadding: 3
                                bottomPadding: 3
                                glyph: "add"
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                text: root.texts.t("GameAccelerator_Library_Add", "Add")
                                onClicked: root.library.add(cell.item.id)
                            }
                            PlainButton {
                                id: addAndGo
                                visible: cell.item.isNotAdded
                                implicitWidth: 28
                                implicitHeight: 28
                                padding: 0
                                ToolTip.visible: hovered
                                ToolTip.text: root.texts.t("GameAccelerator_Library_AddAndAccelerate", "Add & Accelerate")
                                contentItem: Item {
                                    Icon { anchors.centerIn: parent; key: "speed"; implicitWidth: 14; implicitHeight: 14; color: Theme.textPrimary }
                                }
                                onClicked: root.library.addAndAccelerate(cell.item.id)
                            }
                            PlainButton {
                                objectName: "libraryAccelerate"
                                visible: cell.item.isAdded
                                implicitHeight: 28
                                padding: 9
                                topPadding: 3
                                bottomPadding: 3
                                font.pixelSize: 12
                                text: root.texts.t("GameAccelerator_ImmediatelyAccelerate", "Accelerate now")
                                onClicked: root.library.addAndAccelerate(cell.item.id)
                            }
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "libraryEmpty"
            visible: !!root.library && root.library.isEmpty && !root.library.catalogFailed
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.rightMargin: 4
            implicitHeight: emptyColumn.implicitHeight + 56
            radius: Theme.controlCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            Column {
                id: emptyColumn
                anchors.centerIn: parent
                width: parent.width - 40
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.texts.t("GameAccelerator_Library_EmptySearch", "No matching games found")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.texts.t("GameAccelerator_Library_EmptySearchHint", "Try switching to All Games or refining your search query.")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
            }
        }
    }
    // The catalogue could not be read from the partner library: said so, with a retry.
    InfoBox {
        objectName: "libraryFailed"
        Layout.fillWidth: true
        visible: !!root.library && root.library.catalogFailed
        severity: 3
        message: root.texts.t("GameAccelerator_CatalogLoadFailed", "The game list could not be read from the partner's library. It may be damaged or of another version: reinstall it, then try again.")
    }
    buttons: [
        PlainButton {
            objectName: "libraryRetry"
            visible: !!root.library && root.library.catalogFailed
            padding: 12
            text: root.texts.t("Refresh", "Refresh")
            onClicked: root.library.refresh()
        },
        PlainButton {
            objectName: "libraryClose"
            padding: 12
            text: root.texts.t("Close", "Close")
            onClicked: root.library.close()
        }
    ]
}
