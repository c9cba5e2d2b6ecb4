// SPDX-License-Identifier: GPL-3.0-or-later
// The cloud recovery page: the authenticators deleted from the cloud backup, ticked to restore.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: root
    property var viewModel
    spacing: 10
    Component.onCompleted: Theme.applyPalette(this)

    BusyIndicator { running: !!root.viewModel && root.viewModel.isLoading; visible: running }
    Text {
        visible: !!root.viewModel && !root.viewModel.isLoading && root.viewModel.deleteBackups.length === 0
        text: qsTr("No deleted cloud tokens to recover.")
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
    AccentButton { text: qsTr("Recover"); onClicked: root.viewModel.recover() }
}
