// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app child's window: the app and what the Steam client reports for it (install folder,
// game language); the achievements window lists the app's achievements (icon, name, description,
// unlocked or locked with the unlock time) and stats, the cloud-file window its Steam Cloud files
// (name, size, date) with a download button each.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property bool achievementsMode: !!viewModel && viewModel.mode === 1
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel)
            viewModel.load()
    }
    // The window shows nothing of its own behind the page.
    Rectangle { parent: page; anchors.fill: parent; z: -1; color: Theme.windowBackground }
    title: viewModel ? viewModel.title : ""
    description: viewModel ? viewModel.statusText : ""
    actionContent: Component {
        RowLayout {
            spacing: 6
            Button { text: Texts.text("GameList_Reload"); onClicked: viewModel.load() }
        }
    }
    // The lists scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 8
        Text { textFormat: Text.PlainText; visible: !!viewModel && viewModel.installDir.length > 0; text: viewModel ? viewModel.installDir : ""; color: Theme.textSecondary }
        Text { textFormat: Text.PlainText; visible: !!viewModel && viewModel.gameLanguage.length > 0; text: viewModel ? viewModel.gameLanguage : ""; color: Theme.textSecondary }
        Text {
            textFormat: Text.PlainText
            objectName: "achievementSummary"
            visible: page.achievementsMode && text.length > 0
            text: viewModel ? viewModel.summaryText : ""
            color: Theme.textPrimary
            font.bold: true
        }

        // Achievements, then stats.
        ListView {
            objectName: "achievementList"
            visible: page.achievementsMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: viewModel && page.achievementsMode ? viewModel.achievements : []
            delegate: Rectangle {
                required property var modelData
                width: ListView.view.width
                implicitHeight: achievementRow.implicitHeight + 12
                radius: Theme.controlCornerRadius
                color: Theme.cardBackground
                border.color: Theme.cardBorder
                RowLayout {
                    id: achievementRow
                    anchors.fill: parent
                    anchors.margins: 6
                    spacing: 10
                    Image {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        source: Pictures.remote(modelData.iconUrl)
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        opacity: modelData.achieved ? 1 : 0.5
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { textFormat: Text.PlainText; text: modelData.name; color: Theme.textPrimary; font.bold: true; Layout.fillWidth: true; elide: Text.ElideRight }
                        Text { textFormat: Text.PlainText; visible: text.length > 0; text: modelData.description; color: Theme.textSecondary; Layout.fillWidth: true; wrapMode: Text.Wrap }
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.achieved
                              ? (modelData.unlockTime.length > 0 ? Texts.format("GameList_Unlocked0", [modelData.unlockTime]) : Texts.text("Achievement_UnlockedCount"))
                              : Texts.text("GameList_Locked")
                        color: modelData.achieved ? Theme.textPrimary : Theme.textSecondary
                    }
                }
            }
            footer: Column {
                width: ListView.view ? ListView.view.width : 0
                topPadding: 12
                spacing: 4
                Repeater {
                    model: viewModel && page.achievementsMode ? viewModel.stats : []
                    delegate: RowLayout {
                        required property var modelData
                        width: parent ? parent.width : 0
                        Text { textFormat: Text.PlainText; text: modelData.name; color: Theme.textPrimary; Layout.fillWidth: true; elide: Text.ElideRight }
                        Text { textFormat: Text.PlainText; text: modelData.value; color: Theme.textPrimary }
                    }
                }
            }
        }

        // Cloud files.
        ListView {
            objectName: "cloudFileList"
            visible: !page.achievementsMode
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: viewModel && !page.achievementsMode ? viewModel.files : []
            delegate: RowLayout {
                required property var modelData
                required property int index
                width: ListView.view.width
                spacing: 12
                Text { textFormat: Text.PlainText; text: modelData.name; color: Theme.textPrimary; Layout.fillWidth: true; elide: Text.ElideMiddle }
                Text { textFormat: Text.PlainText; text: modelData.size; color: Theme.textSecondary }
                Text { textFormat: Text.PlainText; text: modelData.date; color: Theme.textSecondary }
                Button {
                    objectName: "downloadButton"
                    text: Texts.text("Download")
                    onClicked: viewModel.download(index)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "downloadStatus"
            Layout.fillWidth: true
            visible: !page.achievementsMode && text.length > 0
            text: viewModel ? viewModel.downloadText : ""
            color: Theme.textSecondary
            wrapMode: Text.Wrap
        }
    }
}
