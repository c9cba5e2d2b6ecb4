// SPDX-License-Identifier: GPL-3.0-or-later
// Idle play: the waitlist as tiles, each running or paused, with launch/pause all, remove all and
// the automatic start switch.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

PageBase {
    id: page
    property IdleAppsPageViewModel viewModel: IdleAppsPageViewModel {}
    Component.onCompleted: Theme.applyPalette(this)

    title: GameListTexts.text("L10nGames_IdleTitle", "Steam playtime idling")
    description: GameListTexts.text("L10nGames_IdleDescription", "Keep games running in Steam without starting them, so that Steam counts their playtime.")
    actionContent: Component {
        RowLayout {
            spacing: 6
            // On a narrow page the switch's text gives way (elided) so that the buttons stay in.
            CheckBox {
                Layout.fillWidth: true
                Layout.minimumWidth: 60
                text: GameListTexts.text("GameList_AutoAFK", "Start with Steam")
                checked: viewModel ? viewModel.isAutoAFKApps : false
                onToggled: viewModel.isAutoAFKApps = checked
            }
            Button { text: GameListTexts.text("Refresh", "Refresh"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.refresh() }
            Button { text: GameListTexts.text("GameList_RemoveBtn", "Remove all"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.deleteAll() }
            AccentButton {
                text: viewModel && viewModel.runState ? GameListTexts.text("GameList_StopBtn", "Pause all") : GameListTexts.text("GameList_RuningBtn", "Launch all")

                enabled: !!viewModel && !viewModel.runLoaingState
                onClicked: viewModel.runOrStopAll()
            }
        }
    }
    // The lists scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                visible: tiles.count === 0
                text: GameListTexts.text("GameList_AddIdeaAppEmpty", "Add games to the Idle Play waitlist from the library's game menu.")
                color: Theme.textSecondary
            }
            GridView {
                id: tiles
                anchors.fill: parent
                anchors.leftMargin: -4
                anchors.rightMargin: -4
                clip: true
                model: viewModel ? viewModel.idleGameList : null
                readonly property int columns: Math.max(1, Math.floor(width / 280))
                cellWidth: width / columns
                cellHeight: 96
                delegate: Item {
                    required property int appId
                    required property string name
                    required property bool idling
                    required property bool installed
                    width: tiles.cellWidth
                    height: tiles.cellHeight
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: Theme.overlayCornerRadius
                        color: Theme.cardBackground
                        border.color: Theme.cardBorder
                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 10
                            ColumnLayout {
                                Layout.fillWidth: true
                                Text { text: name; color: Theme.textPrimary; font.weight: Font.DemiBold; elide: Text.ElideRight; Layout.fillWidth: true }
                                Text {
                                    text: (idling ? GameListTexts.text("GameList_RunState", "Running") : GameListTexts.text("GameList_StopState", "Paused")) + "  ·  " + appId
                                    color: idling ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                }
                            }
                            Button { text: idling ? GameListTexts.text("GameList_StopItemBtn", "Pause") : GameListTexts.text("GameList_RuningItemBtn", "Play"); onClicked: viewModel.runStop(appId) }
                            Button { text: "✕"; flat: true; implicitWidth: 32; onClicked: viewModel.deleteApp(appId) }
                        }
                    }
                }
            }
        }
    }
}
