// SPDX-License-Identifier: GPL-3.0-or-later
// The game saves: no backups are listed yet.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell
import Lumora.GameList.ViewModels

Control {
    property GameSavesPageViewModel viewModel: GameSavesPageViewModel {}
    Component.onCompleted: Theme.applyPalette(this)
    contentItem: ColumnLayout {
        SectionHeader {
            Layout.fillWidth: true
            Layout.margins: Theme.pageMargin
            title: qsTr("Saves")
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            text: viewModel ? viewModel.emptyText : ""
            color: Theme.textSecondary
        }
    }
}
