// SPDX-License-Identifier: GPL-3.0-or-later
// The user-scripts page as the main window's frame shows it: the script page with its settings
// pane, made once the page's view model is there.
import QtQuick

Item {
    id: root
    property var viewModel

    Loader {
        objectName: "scriptPageLoader"
        anchors.fill: parent
        active: !!root.viewModel
        sourceComponent: ScriptPage {
            page: root.viewModel.page
            settings: root.viewModel.settings
            pluginAuthor: "Lumora"
            pluginVersion: root.viewModel.pluginVersion
        }
    }
}
