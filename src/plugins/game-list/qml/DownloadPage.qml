// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam download monitor: the watch switch, the end action, select all, the downloading apps
// with their header pictures, watch boxes and figures, and the cancel button of an end action that is waiting.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

PageBase {
    id: page
    property DownloadPageViewModel viewModel: DownloadPageViewModel {}
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel)
            viewModel.activation()
    }

    // One figure of a download row: its label, then its value.
    component FigureLine: Row {
        property alias label: labelText.text
        property alias value: valueText.text
        spacing: 5
        Text { id: labelText; textFormat: Text.PlainText; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
        Text { id: valueText; textFormat: Text.PlainText; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
    }

    title: GameListTexts.text("L10nGames_DownloadTitle", "Steam download monitor")
    subtitle: viewModel ? viewModel.subtitle : ""
    description: GameListTexts.text("L10nGames_DownloadDescription", "Monitor Steam downloads and sleep, hibernate, or shut down after downloading and installation finish.")
    actionContent: Component {
        RowLayout {
            spacing: 6
            // Its main part switches the watch on and off; its arrow picks the end action.
            SplitButton {
                id: watchButton
                objectName: "watchButton"
                // On a narrow page its long text wraps instead of pushing the other actions out.
                // Beside the title (640 and wider) it keeps a gap from the title's texts.
                Layout.fillWidth: true
                Layout.leftMargin: page.smallWidth2 ? 0 : 16
                Layout.minimumWidth: 160
                Layout.maximumWidth: Math.ceil(implicitWidth)
                checkable: true
                checked: viewModel ? viewModel.isWatchSteamDownloading : false
                text: viewModel ? viewModel.watchText : ""
                ToolTip.visible: hovered && !menuOpen
                ToolTip.text: GameListTexts.text("L10nGames_DownloadWatchTip", "Enable this button to monitor Steam downloads and perform the selected action when they finish.")
                onToggleRequested: viewModel.isWatchSteamDownloading = !checked
                menu: Menu {
                    objectName: "endModeMenu"
                    Repeater {
                        model: viewModel ? viewModel.endModes : []
                        delegate: MenuItem {
                            required property int index
                            required property string modelData
                            objectName: "endMode" + index
                            text: modelData
                            checkable: true
                            checked: viewModel.endMode === index
                            onTriggered: viewModel.endMode = index
                        }
                    }
                }
            }
            Rectangle {
                implicitWidth: 1
                implicitHeight: 18
                Layout.leftMargin: 5
                Layout.rightMargin: 5
                Layout.alignment: Qt.AlignVCenter
                color: Theme.controlStroke
            }
            CheckBox {
                text: GameListTexts.text("SelectAll", "Select all")
                tristate: true
                checkState: viewModel ? (viewModel.isAllCheck === 1 ? Qt.Checked : viewModel.isAllCheck === 2 ? Qt.PartiallyChecked : Qt.Unchecked) : Qt.Unchecked
                nextCheckState: () => checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                onClicked: viewModel.isAllCheck = checkState === Qt.Checked ? 1 : 0
            }
        }
    }
    // The lists scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        Rectangle {
            visible: !!viewModel && viewModel.isCompletionPending
            Layout.fillWidth: true
            implicitHeight: 48
            radius: Theme.controlCornerRadius
            color: Theme.dark ? "#433519" : "#FFF4CE"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                Text {
                    textFormat: Text.PlainText
                    text: Texts.text("GameList_TheDownloadsAreCompleteTheChosen")
                    color: Theme.textPrimary
                    Layout.fillWidth: true
                }
                Button { text: GameListTexts.text("Cancel", "Cancel"); onClicked: viewModel.cancelCompletion() }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: rows.count === 0
                text: GameListTexts.text("GameList_SteamShutdown_AppsEmpty", "Steam download game data not obtained")
                color: Theme.textSecondary
            }
            ListView {
                id: rows
                anchors.fill: parent
                clip: true
                spacing: 8
                model: viewModel ? viewModel.downloadingApps : null
                delegate: Rectangle {
                    id: row
                    required property int appId
                    required property string name
                    required property bool watched
                    required property bool installed
                    required property string installedDrive
                    required property string sizeText
                    required property string headerImage
                    required property string downloadText
                    required property string stageText
                    objectName: "App"
                    width: ListView.view.width
                    height: 116
                    radius: Theme.overlayCornerRadius
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    clip: true
                    RowLayout {
                        anchors.fill: parent
                        spacing: 12
                        // The app's header picture, with where it is installed and its size.
                        // At most 250 wide; on a narrow page two fifths of the row.
                        Item {
                            Layout.preferredWidth: Math.min(250, row.width * 0.4)
                            Layout.fillHeight: true
                            clip: true
                            // The library's default picture while the app's own is missing or
                            // cannot be loaded.
                            Image {
                                objectName: "defaultHeader"
                                anchors.fill: parent
                                visible: header.status !== Image.Ready
                                source: "qrc:/Lumora/GameList/Assets/defaultappimage.png"
                                fillMode: Image.PreserveAspectCrop
                            }
                            Image {
                                id: header
                                objectName: "header"
                                anchors.fill: parent
                                source: Pictures.source(row.headerImage)
                                sourceSize.width: 250
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                            }
                            Rectangle {
                                objectName: "installedBadge"
                                visible: row.installed
                                // Inside the picture, a margin from its lower edge.
                                anchors.horizontalCenter: parent.horizontalCenter
                                anchors.bottom: parent.bottom
                                anchors.bottomMargin: 8
                                radius: 4
                                color: Theme.windowBackground
                                implicitWidth: badgeRow.implicitWidth + 20
                                implicitHeight: badgeRow.implicitHeight + 6
                                Row {
                                    id: badgeRow
                                    x: 10
                                    y: 3
                                    spacing: 5
                                    // The disk (when it is not the system's own) and the size, a dot apart.
                                    Text { textFormat: Text.PlainText; visible: row.installedDrive.length > 0; text: row.installedDrive + "  ·"; color: Theme.textSecondary; font.pixelSize: 11 }
                                    Text { textFormat: Text.PlainText; objectName: "installedSize"; text: row.sizeText; color: Theme.textPrimary; font.pixelSize: 11 }
                                }
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            spacing: 8
                            Text { objectName: "downloadName"; textFormat: Text.PlainText; text: row.name; color: Theme.textPrimary; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                            FigureLine { label: GameListTexts.text("Downloaded", "Downloaded"); value: row.downloadText }
                            FigureLine { label: GameListTexts.text("Installed", "Installed"); value: row.stageText }
                        }
                        CheckBox {
                            objectName: "AppCheckBox"
                            Layout.rightMargin: 10
                            checked: row.watched
                            onToggled: viewModel.setWatched(row.appId, checked)
                        }
                    }
                }
            }
        }
    }
}
