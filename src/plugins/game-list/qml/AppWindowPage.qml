// SPDX-License-Identifier: GPL-3.0-or-later
// The per-app child's window: the app and what the Steam client reports for it (install folder,
// game language, and for the cloud-file window its files), read only.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Control {
    id: page
    property var viewModel
    Component.onCompleted: {
        Theme.applyPalette(this)
        if (viewModel)
            viewModel.load()
    }
    background: Rectangle { color: Theme.windowBackground }
    contentItem: ColumnLayout {
        spacing: 8
        SectionHeader {
            Layout.fillWidth: true
            Layout.margins: Theme.pageMargin
            title: viewModel ? viewModel.title : ""
            description: viewModel ? viewModel.statusText : ""
            Button { text: qsTr("Reload"); onClicked: viewModel.load() }
        }
        Text { Layout.leftMargin: Theme.pageMargin; visible: !!viewModel && viewModel.installDir.length > 0; text: viewModel ? viewModel.installDir : ""; color: Theme.textSecondary }
        Text { Layout.leftMargin: Theme.pageMargin; visible: !!viewModel && viewModel.gameLanguage.length > 0; text: viewModel ? viewModel.gameLanguage : ""; color: Theme.textSecondary }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            clip: true
            model: viewModel ? viewModel.files : []
            delegate: RowLayout {
                required property var modelData
                width: ListView.view.width
                Text { text: modelData.name; color: Theme.textPrimary; Layout.fillWidth: true; elide: Text.ElideMiddle }
                Text { text: modelData.size; color: Theme.textSecondary }
            }
        }
    }
}
