// SPDX-License-Identifier: GPL-3.0-or-later
// The cloud recovery page: the authenticators deleted from the cloud backup, ticked to restore.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    Component.onCompleted: Theme.applyPalette(this)

    // The deleted tokens' list scrolls by itself.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        BusyIndicator { running: !!root.viewModel && root.viewModel.isLoading; visible: running }
        Text {
            textFormat: Text.PlainText
            visible: !!root.viewModel && !root.viewModel.isLoading && root.viewModel.deleteBackups.length === 0
            text: Texts.text("LocalAuth_RecoverEmpty")
            color: Theme.textSecondary
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: root.viewModel ? root.viewModel.deleteBackups : []
            delegate: CheckBox {
                text: modelData.name + (modelData.remarks ? " · " + modelData.remarks : "")
                checked: modelData.selected
                onToggled: root.viewModel.setSelected(index, checked)
            }
        }
        AccentButton { text: Texts.text("LocalAuth_Recover"); onClicked: root.viewModel.recover() }
    }
}
