// SPDX-License-Identifier: GPL-3.0-or-later
// The user-scripts page as the main window's frame shows it: the script page with its settings
// pane, made once the page's view model is there. The template here has no header of its own:
// the script page brings its header and margins and fills the page.
import QtQuick
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    scrollDisabled: true

    Loader {
        objectName: "scriptPageLoader"
        anchors.fill: parent
        anchors.topMargin: -10
        anchors.leftMargin: -20
        anchors.rightMargin: -20
        anchors.bottomMargin: -20
        active: !!root.viewModel
        sourceComponent: ScriptPage {
            page: root.viewModel.page
            settings: root.viewModel.settings
            pluginAuthor: root.viewModel.pluginAuthor
            pluginVersion: root.viewModel.pluginVersion
            // On the shell's page frame, as the other pages are.
            background: null
        }
    }
}
