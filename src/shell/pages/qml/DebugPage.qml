// SPDX-License-Identifier: GPL-3.0-or-later
// The debug console: its output and the command line.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(page)
    title: viewModel ? viewModel.name : ""
    // The console scrolls by itself.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            radius: Theme.overlayCornerRadius
            ScrollView {
                id: consoleScroll
                anchors.fill: parent
                anchors.margins: 10
                // Long lines (paths, messages) wrap at the console's width: scrolling sideways
                // hid them at the narrow window with no bar to reach them.
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                TextArea {
                    objectName: "console"
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    text: page.viewModel ? page.viewModel.consoleText : ""
                    color: Theme.textPrimary
                    font.family: "monospace"
                    font.pixelSize: Theme.captionSize
                    background: null
                }
            }
        }
        TextField {
            id: input
            objectName: "commandLine"
            Layout.fillWidth: true
            placeholderText: Texts.text("Debug_CommandHint")
            onAccepted: {
                page.viewModel.run(text)
                text = ""
            }
        }
    }
}
