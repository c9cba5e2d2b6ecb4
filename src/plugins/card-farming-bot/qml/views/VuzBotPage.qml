// SPDX-License-Identifier: GPL-3.0-or-later
// The bots of the running bot program as cards: name, status dot and text, the summary lines,
// and the pause, resume, start, stop and delete actions; above them reload, add and the web
// configuration. Every value is a binding to the bot service.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: page
    Component.onCompleted: Theme.applyPalette(page)
    // The console page's view model, whose bot service the page shows.
    property var viewModel
    property var service: viewModel ? viewModel.service : null
    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.pageMargin
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: qsTr("Bots")
                color: Theme.textPrimary
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
            }
            Text {
                Layout.leftMargin: 12
                text: service && service.ipcUrl.length > 0 ? service.ipcUrl : qsTr("The bot program is not running")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Item { Layout.fillWidth: true }
            Button { text: qsTr("Refresh"); onClicked: service.refreshBots() }
            Button { text: qsTr("Add bot"); onClicked: service.openBrowser("WebAddBot") }
            Button { text: qsTr("Web configuration"); onClicked: service.openBrowser("WebConfig") }
        }

        Text {
            visible: !service || service.bots.count === 0
            text: qsTr("No bots to show. Start the bot program or add a bot.")
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
        }

        GridView {
            id: grid
            objectName: "botGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: Math.max(320, width / Math.max(1, Math.floor(width / 320)))
            cellHeight: 200
            model: service ? service.bots : null
            delegate: Item {
                required property string botName
                required property string statusText
                required property bool statusVisible
                required property string tags
                required property bool paused
                width: grid.cellWidth
                height: grid.cellHeight
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 6
                    radius: Theme.overlayCornerRadius
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                text: botName
                                color: Theme.textPrimary
                                font.pixelSize: Theme.subtitleSize
                                font.weight: Font.DemiBold
                            }
                            Item { Layout.fillWidth: true }
                            Rectangle {
                                width: 10; height: 10; radius: 5
                                color: statusVisible ? "#0F7B0F" : "#C42B1C"
                            }
                            Text { text: statusText; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: tags
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            wrapMode: Text.WordWrap
                        }
                        Item { Layout.fillHeight: true }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 4
                            component CardButton: Button {
                                implicitWidth: contentItem.implicitWidth + 24
                                font.pixelSize: Theme.captionSize
                            }
                            CardButton { text: paused ? qsTr("Resume") : qsTr("Pause"); onClicked: paused ? service.resumeBot(botName) : service.pauseBot(botName) }
                            CardButton { text: qsTr("Start"); onClicked: service.startBot(botName) }
                            CardButton { text: qsTr("Stop"); onClicked: service.stopBot(botName) }
                            CardButton { text: qsTr("Delete"); onClicked: service.deleteBot(botName) }
                        }
                    }
                }
            }
        }
    }
}
