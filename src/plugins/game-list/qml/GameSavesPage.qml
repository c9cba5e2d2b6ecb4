// SPDX-License-Identifier: GPL-3.0-or-later
// The game saves: no backups are listed yet.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

PageBase {
    id: page
    property GameSavesPageViewModel viewModel: GameSavesPageViewModel {}
    Component.onCompleted: Theme.applyPalette(this)
    title: GameListTexts.text("GameList_Saves_Title", "Saves")
    // The lists scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            text: viewModel ? viewModel.emptyText : ""
            color: Theme.textSecondary
        }
    }
}
