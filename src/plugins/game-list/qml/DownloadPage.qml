// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam download monitor: the watch switch, the end action, select all, the downloading apps
// with their watch boxes and figures, and the cancel button of an end action that is waiting.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell
import Lumora.GameList.ViewModels

Control {
    id: page
    property DownloadPageViewModel viewModel: DownloadPageViewModel {}
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel)
            viewModel.activation()
    }

    contentItem: ColumnLayout {
        spacing: 10
        SectionHeader {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.topMargin: 16
            title: qsTr("Steam download monitor")
            description: qsTr("Monitor Steam downloads and sleep, hibernate, or shut down after downloading and installation finish.")
            Switch {
                text: qsTr("Watch")
                checked: viewModel ? viewModel.isWatchSteamDownloading : false
                onToggled: viewModel.isWatchSteamDownloading = checked
            }
            ComboBox {
                model: viewModel ? viewModel.endModes : []
                currentIndex: viewModel ? viewModel.endMode : 0
                onActivated: index => viewModel.endMode = index
            }
            CheckBox {
                text: qsTr("Select all")
                tristate: true
                checkState: viewModel ? (viewModel.isAllCheck === 1 ? Qt.Checked : viewModel.isAllCheck === 2 ? Qt.PartiallyChecked : Qt.Unchecked) : Qt.Unchecked
                nextCheckState: () => checkState === Qt.Checked ? Qt.Unchecked : Qt.Checked
                onClicked: viewModel.isAllCheck = checkState === Qt.Checked ? 1 : 0
            }
        }
        Rectangle {
            visible: !!viewModel && viewModel.isCompletionPending
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            implicitHeight: 48
            radius: Theme.controlCornerRadius
            color: Theme.dark ? "#433519" : "#FFF4CE"
            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                Text {
                    text: qsTr("The downloads are complete. The chosen action runs in 30 seconds.")
                    color: Theme.textPrimary
                    Layout.fillWidth: true
                }
                Button { text: qsTr("Cancel"); onClicked: viewModel.cancelCompletion() }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                visible: rows.count === 0
                text: qsTr("Steam download game data not obtained")
                color: Theme.textSecondary
            }
            ListView {
                id: rows
                anchors.fill: parent
                anchors.leftMargin: Theme.pageMargin
                anchors.rightMargin: Theme.pageMargin
                clip: true
                spacing: 8
                model: viewModel ? viewModel.downloadingApps : null
                delegate: Rectangle {
                    required property int appId
                    required property string name
                    required property bool watched
                    required property string downloadText
                    required property string stageText
                    width: ListView.view.width
                    height: 72
                    radius: Theme.overlayCornerRadius
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        CheckBox { checked: watched; onToggled: viewModel.setWatched(appId, checked) }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Text { text: name; color: Theme.textPrimary; font.weight: Font.DemiBold }
                            Text { text: qsTr("Downloaded") + "  " + downloadText + "    " + qsTr("Installed") + "  " + stageText; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                        }
                    }
                }
            }
        }
    }
}
