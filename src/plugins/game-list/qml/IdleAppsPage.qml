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
            Button { text: GameListTexts.text("Refresh", "Refresh"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.refresh() }
            Button { text: GameListTexts.text("GameList_RemoveBtn", "Remove all"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.deleteAll() }
            // As wide as the wider of its two texts, so that nothing in the header moves when it
            // turns from one into the other.
            AccentButton {
                id: runAll
                objectName: "runAllButton"
                readonly property string launchText: GameListTexts.text("GameList_RuningBtn", "Launch all")
                readonly property string pauseText: GameListTexts.text("GameList_StopBtn", "Pause all")
                text: viewModel && viewModel.runState ? pauseText : launchText
                implicitWidth: Math.ceil(Math.max(launchWidth.advanceWidth, pauseWidth.advanceWidth)) + leftPadding + rightPadding
                enabled: !!viewModel && !viewModel.runLoaingState
                onClicked: viewModel.runOrStopAll()
                TextMetrics { id: launchWidth; font: runAll.font; text: runAll.launchText }
                TextMetrics { id: pauseWidth; font: runAll.font; text: runAll.pauseText }
            }
        }
    }
    // The lists scroll by themselves.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 10
        // The automatic start, a line of its own above the waitlist: its long text wraps there
        // rather than being cut beside the header's buttons.
        CheckBox {
            id: autoStart
            objectName: "autoStartSwitch"
            Layout.fillWidth: true
            text: GameListTexts.text("GameList_AutoAFK", "Start with Steam")
            checked: viewModel ? viewModel.isAutoAFKApps : false
            onToggled: viewModel.isAutoAFKApps = checked
            contentItem: Text {
                textFormat: Text.PlainText
                objectName: "checkBoxContent"
                leftPadding: autoStart.indicator.width + autoStart.spacing
                text: autoStart.text
                font: autoStart.font
                color: autoStart.textColour
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                textFormat: Text.PlainText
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
                objectName: "idleTiles"
                anchors.fill: parent
                anchors.leftMargin: -4
                anchors.rightMargin: -4
                clip: true
                model: viewModel ? viewModel.idleGameList : null
                // Tiles of 290 at least: room for a two-line name or a seven-digit id beside
                // the buttons.
                readonly property int columns: Math.max(1, Math.floor(width / 290))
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
                            // The name and the status take what the buttons leave, the same on
                            // every tile, so that the buttons stand in one column; a long id
                            // takes a line of its own rather than run under them.
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 0
                                Layout.minimumWidth: 0
                                // A long name takes a second line; only a name longer still is
                                // cut, and the pointer on it shows it whole.
                                Text {
                                    id: tileName
                                    textFormat: Text.PlainText
                                    objectName: "idleName"
                                    text: name
                                    color: Theme.textPrimary
                                    font.weight: Font.DemiBold
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                    HoverHandler { id: nameHover }
                                    TextToolTip {
                                        objectName: "idleNameTip"
                                        visible: nameHover.hovered && tileName.truncated
                                        text: name
                                    }
                                }
                                // The status: a green dot while the game idles, a red one while
                                // it is paused, before its word and the app id.
                                RowLayout {
                                    spacing: 5
                                    Layout.fillWidth: true
                                    Rectangle {
                                        objectName: "idleStateDot"
                                        Layout.alignment: Qt.AlignVCenter
                                        implicitWidth: 6
                                        implicitHeight: 6
                                        radius: 3
                                        color: idling ? "#47A42B" : "#FF4F58"
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "idleStatus"
                                        text: (idling ? GameListTexts.text("GameList_RunState", "Running") : GameListTexts.text("GameList_StopState", "Paused")) + " · " + appId
                                        color: idling ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                            }
                            // As wide as the wider of its two texts on every tile.
                            Button {
                                id: runStop
                                objectName: "idleRunStop"
                                readonly property string playText: GameListTexts.text("GameList_RuningItemBtn", "Play")
                                readonly property string pauseText: GameListTexts.text("GameList_StopItemBtn", "Pause")
                                text: idling ? pauseText : playText
                                implicitWidth: Math.ceil(Math.max(playWidth.advanceWidth, pauseWidth.advanceWidth)) + leftPadding + rightPadding
                                onClicked: viewModel.runStop(appId)
                                TextMetrics { id: playWidth; font: runStop.font; text: runStop.playText }
                                TextMetrics { id: pauseWidth; font: runStop.font; text: runStop.pauseText }
                            }
                            Button { text: "✕"; flat: true; implicitWidth: 32; onClicked: viewModel.deleteApp(appId) }
                        }
                    }
                }
            }
        }
    }
}
