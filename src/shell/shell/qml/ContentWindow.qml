// SPDX-License-Identifier: GPL-3.0-or-later
// A standalone window: our title bar above one page of the shell's frame, with the page's view
// model, sized by the window's view model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumora.Controls
import Lumora.Shell

// An application window for its font: the page's controls read in the theme's family and body
// size, as in the main window.
ApplicationWindow {
    id: window
    required property var shell
    required property var viewModel

    objectName: "ContentWindow"
    title: viewModel.title
    width: viewModel.width
    height: viewModel.height
    maximumWidth: viewModel.maxWidth
    maximumHeight: viewModel.maxHeight
    minimumWidth: Math.min(360, maximumWidth)
    minimumHeight: Math.min(240, maximumHeight)
    flags: Qt.Window | Qt.FramelessWindowHint
    color: Theme.windowBackground
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
    // Pop-ups take the window's palette: the theme's.
    Component.onCompleted: Theme.applyPalette(window)

    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }

    TitleBar {
        id: titleBar
        objectName: "TitleBarHost"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Theme.titleBarHeight
        shell: window.shell
        hostWindow: window
        showsBack: false
    }

    Loader {
        objectName: "ViewContent"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom
        source: window.shell.viewOf(window.viewModel.pageType)
        onLoaded: {
            if ("viewModel" in item)
                item.viewModel = window.shell.viewModelOf(window.viewModel.pageType)
        }
    }
}
