// SPDX-License-Identifier: GPL-3.0-or-later
// The hidden apps, each with a button that shows it in the library again.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Item {
    property var viewModel

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Theme.pageMargin)
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        visible: !viewModel || viewModel.isEmpty
        text: GameListTexts.text("GameList_AddHideAppEmpty", "No hidden games")
        color: Theme.textSecondary
    }
    ListView {
        anchors.fill: parent
        clip: true
        spacing: 6
        model: viewModel ? viewModel.hideApps : []
        delegate: Rectangle {
            required property var modelData
            width: ListView.view.width
            height: 48
            radius: Theme.controlCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            RowLayout {
                anchors.fill: parent
                anchors.margins: 8
                Text {
                    textFormat: Text.PlainText
                    text: modelData.name + "  (" + modelData.appId + ")"
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                Button { text: GameListTexts.text("Delete", "Show again"); onClicked: viewModel.removeHideApp(modelData.appId) }
            }
        }
    }
}
