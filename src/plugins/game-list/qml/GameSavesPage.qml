// SPDX-License-Identifier: GPL-3.0-or-later
// The game saves: no backups are listed yet.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Control {
    id: page
    property GameSavesPageViewModel viewModel: GameSavesPageViewModel {}
    // The top-right corner the library frame covers (its floating tab strip).
    property size cornerReserve: Qt.size(0, 0)
    Component.onCompleted: Theme.applyPalette(this)
    contentItem: ColumnLayout {
        SectionHeader {
            cornerReserve: page.cornerReserve
            Layout.fillWidth: true
            Layout.margins: Theme.pageMargin
            title: GameListTexts.text("GameList_Saves_Title", "Saves")
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            text: viewModel ? viewModel.emptyText : ""
            color: Theme.textSecondary
        }
    }
}
