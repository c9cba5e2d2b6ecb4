// SPDX-License-Identifier: GPL-3.0-or-later
// The partner's game library: hot or all games, search by name or pinyin, hide the games already
// added, add one or add it and accelerate at once. Its Close button ends it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

DialogFrame {
    id: root
    property var library
    property var texts
    objectName: "gameLibrary"
    visible: !!library
    title: texts.t("GameAccelerator_AddGame", "Add Game")
    dialogWidth: 760
    dialogHeight: Math.max(360, Math.min(500, height - 200)) + 120
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        TextField {
            Layout.fillWidth: true
            placeholderText: root.texts.t("GameAccelerator_SearchLibraryPlaceholder", "Search all supported games by name or pinyin...")
            text: root.library ? root.library.searchText : ""
            onTextEdited: root.library.searchText = text
        }
        Segmented {
            labels: [root.texts.t("GameAccelerator_Library_Hot", "Hot Games"), root.texts.t("GameAccelerator_Library_All", "All Games")]
            currentIndex: root.library && root.library.categoryIndex !== 0 ? 1 : 0
            onPicked: index => root.library.categoryIndex = index
        }
        CheckBox {
            text: root.texts.t("GameAccelerator_Library_HideAdded", "Hide added")
            checked: !!root.library && root.library.hideAdded
            onToggled: root.library.hideAdded = checked
        }
    }
    Text {
        text: root.library ? root.library.countText : ""
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
    }
    ProgressBar {
        visible: !!root.library && root.library.isLoading
        indeterminate: true
        Layout.fillWidth: true
    }
    Text {
        visible: !!root.library && root.library.isEmpty
        Layout.fillWidth: true
        text: root.texts.t("GameAccelerator_Library_EmptySearch", "No matching games found") + "\n"
              + root.texts.t("GameAccelerator_Library_EmptySearchHint", "Try switching to All Games or refining your search query.")
        color: Theme.textSecondary
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
    GridView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        cellWidth: width / Math.max(1, Math.floor(width / 230))
        cellHeight: 64
        model: root.library ? root.library.entries : []
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            required property var modelData
            width: GridView.view.cellWidth
            height: 64
            Rectangle {
                anchors.fill: parent
                anchors.margins: 3
                radius: Theme.controlCornerRadius
                color: Theme.cardBackground
                border.color: Theme.cardBorder
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8
                    GameIcon {
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 40
                        source: modelData.iconUrl
                        name: modelData.name
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            Layout.fillWidth: true
                            text: modelData.name
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                            elide: Text.ElideRight
                        }
                        Text {
                            visible: modelData.isHot
                            text: root.texts.t("GameAccelerator_Library_TagHot", "Hot")
                            color: Theme.dark ? "#FFB454" : "#9D5D00"
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    ToolButton {
                        text: modelData.isAdded ? "\u2713" : "+"
                        enabled: !modelData.isAdded
                        ToolTip.visible: hovered
                        ToolTip.text: modelData.isAdded ? root.texts.t("GameAccelerator_Library_Added", "Added")
                                                        : root.texts.t("GameAccelerator_Library_Add", "Add")
                        onClicked: root.library.add(modelData.id)
                    }
                    ToolButton {
                        text: "\u26A1"
                        ToolTip.visible: hovered
                        ToolTip.text: root.texts.t("GameAccelerator_Library_AddAndAccelerate", "Add & Accelerate")
                        onClicked: root.library.addAndAccelerate(modelData.id)
                    }
                }
            }
        }
    }
    buttons: [
        Button { text: root.texts.t("Close", "Close"); onClicked: root.library.close() }
    ]
}
