// SPDX-License-Identifier: GPL-3.0-or-later
// The bots of the running bot program as cards, last name first: avatar, name, Steam id, status
// dot and text, the summary lines, pause or resume (for a bot kept running) and start or stop,
// and a menu with the bot's web configuration, its JSON file and delete (which asks first);
// above them import, add, reload and the web configuration. Every value is a binding to the bot
// service.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    Component.onCompleted: Theme.applyPalette(page)
    // The console page's view model, whose bot service the page shows.
    property var viewModel
    property var service: viewModel ? viewModel.service : null
    title: Texts.text("Vuz_Bots")
    description: service && service.ipcUrl.length > 0 ? service.ipcUrl : Texts.text("Vuz_TheBotProgramIsNotRunning")
    actionContent: Component {
        // One row where it fits, else two a row.
        HeaderActionFlow {
            objectName: "headerActions"
            room: page.actionRoom
            Button { objectName: "importBots"; Layout.fillWidth: true; text: Texts.text("L10nVuz_Text032"); onClicked: page.service.importBots() }
            Button { Layout.fillWidth: true; text: Texts.text("GameList_Saves_Refresh"); onClicked: page.service.refreshBots() }
            Button { Layout.fillWidth: true; text: Texts.text("Vuz_AddBot"); onClicked: page.service.openBrowser("WebAddBot") }
            Button { Layout.fillWidth: true; text: Texts.text("Vuz_WebConfiguration"); onClicked: page.service.openBrowser("WebConfig") }
        }
    }
    // The bot cards scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        Text {
            textFormat: Text.PlainText
            visible: !service || service.bots.count === 0
            text: service && service.isVUZRuning ? Texts.text("L10nVuz_Text035") : Texts.text("L10nVuz_Text034")
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
        }

        // Each cell holds its card and the gap after it; the grid reaches one gap past the page's
        // right edge, so the cards start and end where the page's other content does.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            GridView {
                id: grid
                objectName: "botGrid"
                readonly property real gap: 12
                anchors.fill: parent
                anchors.rightMargin: -gap
                clip: true
                cellWidth: Math.max(320 + gap, width / Math.max(1, Math.floor(width / (320 + gap))))
                cellHeight: 200
                model: service ? service.bots : null
                delegate: Item {
                    required property string botName
                    required property string statusText
                    required property bool statusVisible
                    required property string tags
                    required property bool paused
                    required property string steamId
                    required property string avatarUrl
                    required property bool keepRunning
                    objectName: "bot-" + botName
                    width: grid.cellWidth
                    height: grid.cellHeight
                    Rectangle {
                        objectName: "botCard"
                        anchors.fill: parent
                        anchors.rightMargin: grid.gap
                        anchors.bottomMargin: grid.gap
                        radius: Theme.overlayCornerRadius
                        color: Theme.cardBackground
                        border.color: Theme.cardBorder
                        ColumnLayout {
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 6
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 10
                                // The bot's Steam avatar; its initial while it has none.
                                Rectangle {
                                    Layout.preferredWidth: 44
                                    Layout.preferredHeight: 44
                                    radius: 6
                                    clip: true
                                    color: Theme.dark ? "#15FFFFFF" : "#0A000000"
                                    Image {
                                        id: avatar
                                        objectName: "avatar"
                                        anchors.fill: parent
                                        source: Pictures.remote(avatarUrl)
                                        sourceSize.width: 88
                                        fillMode: Image.PreserveAspectCrop
                                        asynchronous: true
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        visible: avatar.status !== Image.Ready
                                        text: botName.length > 0 ? botName.charAt(0).toUpperCase() : "?"
                                        color: Theme.textSecondary
                                        font.pixelSize: 20
                                        font.weight: Font.DemiBold
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        elide: Text.ElideRight
                                        text: botName
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.subtitleSize
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "steamId"
                                        visible: steamId.length > 0
                                        text: steamId
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                    }
                                }
                                Rectangle {
                                    width: 6; height: 6; radius: 3
                                    color: statusVisible ? "#47A42B" : "#FF4F58"
                                }
                                Text { textFormat: Text.PlainText; text: statusText; color: Theme.textSecondary; font.pixelSize: 12 }
                                Button {
                                    objectName: "botMenuButton"
                                    text: "…"
                                    flat: true
                                    implicitWidth: 32
                                    onClicked: botMenu.popup()
                                    // The actions run once the menu's handler has returned: the delete
                                    // asks in a dialog, and its card may go meanwhile.
                                    Menu {
                                        id: botMenu
                                        objectName: "botMenu"
                                        MenuItem { objectName: "openBotConfiguration"; text: Texts.text("L10nVuz_Text029"); onTriggered: { const name = botName; Qt.callLater(() => service.openBotConfiguration(name)) } }
                                        MenuItem { objectName: "editBotFile"; text: Texts.text("L10nVuz_Text030"); onTriggered: { const name = botName; Qt.callLater(() => service.editBotFile(name)) } }
                                        MenuSeparator {}
                                        MenuItem {
                                            objectName: "deleteBot"
                                            text: Texts.text("GameList_Saves_Delete")
                                            palette.windowText: "#C42B1C"
                                            onTriggered: { const name = botName; Qt.callLater(() => service.deleteBot(name)) }
                                        }
                                    }
                                }
                            }
                            // The summary's lines (nickname, wallet, farmed games), each on a line of its
                            // own, cut at the card's edge.
                            Repeater {
                                model: tags.split(/\r?\n/)
                                delegate: Text {
                                    required property string modelData
                                    objectName: "botTag"
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: modelData
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                    elide: Text.ElideRight
                                }
                            }
                            Item { Layout.fillHeight: true }
                            Flow {
                                Layout.fillWidth: true
                                spacing: 4
                                component CardButton: Button {
                                    implicitWidth: contentItem.implicitWidth + 24
                                    font.pixelSize: Theme.captionSize
                                }
                                CardButton { visible: keepRunning; text: paused ? Texts.text("L10nVuz_Text036") : Texts.text("L10nVuz_Text037"); onClicked: paused ? service.resumeBot(botName) : service.pauseBot(botName) }
                                CardButton { text: keepRunning ? Texts.text("GameAccelerator_Stop") : Texts.text("Vuz_Start"); onClicked: keepRunning ? service.stopBot(botName) : service.startBot(botName) }
                            }
                        }
                    }
                }
            }
        }
    }
}
