// SPDX-License-Identifier: GPL-3.0-or-later
// The idle card page: the sign-in page while the feature holds no Steam session; else the header
// (the plugin's picture, name, author and description), the signed-in user, the run's state,
// idle time and drops, the start/stop and next actions, the value of the drops left, and the
// games with their hours, drops left, whether they idle now and whether they are left out. Every
// value is a binding to the view model.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    Component.onCompleted: Theme.applyPalette(page)
    property var viewModel
    // The first showing checks the stored session and loads the badges.
    onViewModelChanged: if (viewModel) viewModel.activate()
    readonly property bool signingIn: !!page.viewModel && page.viewModel.viewState === 0

    // The plugin's picture, its name, author and what it does.
    title: Texts.text("SteamIdleCard")
    subtitle: viewModel ? viewModel.pluginSubtitle : ""
    description: Texts.text("L10nAuthIdle_Text033")
    previewImage: viewModel ? viewModel.pluginIcon : ""
    actionContent: Component {
        // One row where it fits, else two a row.
        HeaderActionFlow {
            objectName: "headerActions"
            room: page.actionRoom
            Text {
                textFormat: Text.PlainText
                visible: !!page.viewModel && page.viewModel.isLogin && page.viewModel.userName.length > 0
                text: page.viewModel ? Texts.format("IdleCard_0Level1", [page.viewModel.userName, page.viewModel.userLevel]) : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.bodySize
            }
            Button {
                objectName: "signInOrOut"
                Layout.fillWidth: true
                text: page.viewModel && page.viewModel.isLogin ? Texts.text("IdleCard_SignOut") : Texts.text("IdleCard_SignIn")
                enabled: !!page.viewModel && !page.viewModel.isPageLoading
                onClicked: page.viewModel.loginOrLogout()
            }
            Button {
                objectName: "reloadBadges"
                Layout.fillWidth: true
                text: Texts.text("IdleCard_ReloadBadges")
                enabled: !!page.viewModel && page.viewModel.isLogin && !page.viewModel.isPageLoading && !page.viewModel.runState
                onClicked: page.viewModel.reloadBadges()
            }
            Button {
                objectName: "startOrStop"
                Layout.fillWidth: true
                text: page.viewModel && page.viewModel.runState ? Texts.text("IdleCard_StopIdling") : Texts.text("IdleCard_StartIdling")
                enabled: !!page.viewModel && (page.viewModel.runState || page.viewModel.canStartIdle)
                onClicked: page.viewModel.startOrStop()
            }
            Button { Layout.fillWidth: true; text: Texts.text("IdleCard_NextGame"); enabled: !!page.viewModel && page.viewModel.runState; onClicked: page.viewModel.runNext() }
        }
    }
    // The games list scrolls by itself.
    scrollDisabled: true

    // While the feature holds no Steam session the sign-in page covers this one.
    Rectangle {
        parent: page
        anchors.fill: parent
        z: 9
        visible: page.signingIn
        color: Theme.windowBackground
    }
    IdleSteamLoginPage {
        objectName: "signInPage"
        parent: page
        anchors.fill: parent
        z: 10
        visible: page.signingIn
        viewModel: page.viewModel ? page.viewModel.loginViewModel : null
    }

    ColumnLayout {
        visible: !page.signingIn
        anchors.fill: parent
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: stats.implicitHeight + 24
            radius: Theme.overlayCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            // Wraps to a second row where the page is too narrow for every figure.
            Flow {
                id: stats
                objectName: "stats"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 12
                spacing: 24
                component Stat: ColumnLayout {
                    property string label
                    property string value
                    spacing: 2
                    Text { textFormat: Text.PlainText; text: label; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                    Text { textFormat: Text.PlainText; text: value; color: Theme.textPrimary; font.pixelSize: Theme.subtitleSize; font.weight: Font.DemiBold }
                }
                Stat { label: Texts.text("IdleCard_State"); value: viewModel && viewModel.runState ? Texts.text("OnHook") : Texts.text("IdleCard_Stopped") }
                Stat { label: Texts.text("IdleCard_IdleTime"); value: viewModel ? viewModel.idleTimeText : "" }
                Stat { label: Texts.text("IdleCard_GamesIdling"); value: viewModel ? viewModel.runningCount : 0 }
                Stat { label: Texts.text("IdleCard_CardsDropped"); value: viewModel ? viewModel.droppedCards : 0 }
                // Not known while the badges could not be read.
                Stat {
                    label: Texts.text("IdleCard_CardsLeft")
                    value: !viewModel ? 0 : (viewModel.badgesFailure.length > 0 ? "–" : viewModel.cardsRemaining)
                }
                Stat {
                    label: Texts.text("IdleCard_ValueOfTheDrops")
                    value: !viewModel ? "" : (viewModel.badgesFailure.length > 0 ? "–" : viewModel.totalCardsAvgPriceText)
                }
                Stat { label: Texts.text("IdleCard_Rule"); value: viewModel ? viewModel.ruleName : "" }
            }
        }

        Text {
            textFormat: Text.PlainText
            objectName: "badgesFailure"
            Layout.fillWidth: true
            visible: !!viewModel && viewModel.badgesFailure.length > 0
            text: viewModel ? viewModel.badgesFailure : ""
            color: Theme.critical
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }

        GridLayout {
            objectName: "settings"
            Layout.fillWidth: true
            columns: 4
            columnSpacing: 12
            rowSpacing: 6
            component Label: Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: 180
                wrapMode: Text.WordWrap
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Label { textFormat: Text.PlainText; text: Texts.text("L10nAuthIdle_Text066") }
            ComboBox {
                objectName: "idleRule"
                Layout.fillWidth: true
                Layout.minimumWidth: 300
                model: viewModel ? viewModel.ruleNames : []
                currentIndex: viewModel ? viewModel.idleRule : 0
                onActivated: index => viewModel.idleRule = index
            }
            Label { textFormat: Text.PlainText; text: Texts.text("L10nAuthIdle_Text067") }
            ComboBox {
                objectName: "idleOrder"
                Layout.fillWidth: true
                Layout.minimumWidth: 200
                model: viewModel ? viewModel.orderNames : []
                currentIndex: viewModel ? viewModel.idleOrder : 0
                onActivated: index => viewModel.idleOrder = index
            }
            Label { textFormat: Text.PlainText; text: Texts.text("L10nAuthIdle_Text068") }
            NumericUpDown {
                from: 2; to: 32
                value: viewModel ? viewModel.maxIdleCount : 30
                onValueModified: viewModel.maxIdleCount = value
            }
            Label { textFormat: Text.PlainText; text: Texts.text("L10nAuthIdle_Text069") }
            NumericUpDown {
                from: 5000; to: 3600000; stepSize: 1000; editable: true
                value: viewModel ? viewModel.switchTime : 5000
                onValueModified: viewModel.switchTime = value
            }
            Label { textFormat: Text.PlainText; text: Texts.text("L10nAuthIdle_Text070") }
            NumericUpDown {
                from: 2; to: 1000; editable: true
                value: viewModel ? viewModel.minRunTime : 2
                onValueModified: viewModel.minRunTime = value
            }
            Label { textFormat: Text.PlainText; text: Texts.text("L10nAuthIdle_Text071") }
            NumericUpDown {
                from: 1; to: 1440; editable: true
                value: viewModel ? viewModel.refreshBadgesTime : 6
                onValueModified: viewModel.refreshBadgesTime = value
            }
        }

        RowLayout {
            objectName: "loading"
            visible: !!viewModel && viewModel.isPageLoading
            BusyIndicator { running: parent.visible; implicitWidth: 24; implicitHeight: 24 }
            Text { textFormat: Text.PlainText; text: viewModel ? viewModel.pageLoadingText : ""; color: Theme.textSecondary }
        }

        Rectangle {
            objectName: "pinPrompt"
            Layout.fillWidth: true
            visible: !!viewModel && viewModel.pinPrompt.length > 0
            implicitHeight: pinColumn.implicitHeight + 24
            radius: Theme.overlayCornerRadius
            color: Theme.cardBackground
            border.color: Theme.accent
            ColumnLayout {
                id: pinColumn
                anchors.fill: parent
                anchors.margins: 12
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: viewModel ? viewModel.pinPrompt : ""
                    color: Theme.textPrimary
                    wrapMode: Text.WordWrap
                }
                RowLayout {
                    TextField { id: pin; placeholderText: Texts.text("IdleCard_PinCode"); echoMode: TextInput.Password; revealPasswordButton: true }
                    Button { text: Texts.text("Achievement_Unlock"); onClicked: { viewModel.answerPin(pin.text); pin.clear() } }
                    Button { text: Texts.text("GameList_Saves_Cancel"); onClicked: { viewModel.cancelPin(); pin.clear() } }
                }
            }
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: text.length > 0
            text: viewModel ? viewModel.privateGameExcludeTip : ""
            color: Theme.textSecondary
            wrapMode: Text.WordWrap
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: !!viewModel && viewModel.message.length > 0
            text: viewModel ? viewModel.message : ""
            color: Theme.textPrimary
            wrapMode: Text.WordWrap
        }

        ListView {
            objectName: "games"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: viewModel ? viewModel.games : null
            // The columns line up from row to row: the played time and the cards left each take
            // the room of a wide value, whatever this row's value is.
            TextMetrics { id: playedColumn; font.pixelSize: Theme.captionSize; text: Texts.format("IdleCard_0HPlayed", ["8888.8"]) }
            TextMetrics { id: cardsColumn; font.pixelSize: Theme.captionSize; text: Texts.count("IdleCard_0CardsLeft", 88, [88]) }
            delegate: Rectangle {
                required property string name
                required property int appId
                required property double hoursPlayed
                required property int cardsRemaining
                required property bool running
                required property bool excluded
                required property bool blacklisted
                required property bool privateGame
                width: ListView.view.width
                height: 56
                radius: Theme.controlCornerRadius
                color: Theme.cardBackground
                border.color: running ? Theme.accent : Theme.cardBorder
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 16
                    // A game that waits shows its dot in the strong stroke: the card's border colour would not
                    // show on the card.
                    Rectangle {
                        objectName: "stateDot"
                        width: 10; height: 10; radius: 5
                        color: running ? "#0F7B0F" : (excluded ? "#C42B1C" : Theme.controlStrongStroke)
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text { textFormat: Text.PlainText; text: name; color: Theme.textPrimary; font.pixelSize: Theme.bodySize; elide: Text.ElideRight; Layout.fillWidth: true }
                        Text {
                            textFormat: Text.PlainText
                            text: Texts.format("IdleCard_App0", [appId])
                                  + (privateGame && blacklisted ? Texts.text("IdleCard_PrivateGameNoCardDropsBlacklisted")
                                     : privateGame ? Texts.text("IdleCard_PrivateGameNoCardDrops")
                                     : blacklisted ? Texts.text("IdleCard_Blacklisted") : "")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "played"
                        text: Texts.format("IdleCard_0HPlayed", [hoursPlayed.toFixed(1)])
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        horizontalAlignment: Text.AlignRight
                        Layout.preferredWidth: Math.ceil(Math.max(implicitWidth, playedColumn.advanceWidth))
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "cardsLeft"
                        text: Texts.count("IdleCard_0CardsLeft", cardsRemaining, [cardsRemaining])
                        color: Theme.textPrimary
                        font.pixelSize: Theme.captionSize
                        Layout.preferredWidth: Math.ceil(Math.max(implicitWidth, cardsColumn.advanceWidth))
                    }
                    Text { textFormat: Text.PlainText; text: running ? Texts.text("OnHook") : ""; color: Theme.accent; font.pixelSize: Theme.captionSize; Layout.preferredWidth: 50 }
                    Button {
                        objectName: "runFirst"
                        text: Texts.text("L10nAuthIdle_Text063")
                        flat: true
                        enabled: !excluded && !running
                        // Disabled, it reads in the tertiary text colour: faded further it was lost
                        // on the light card.
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: parent.text
                            font: parent.font
                            // The keyboard's focus shows in the accent, as on the flat buttons beside it.
                            color: !parent.enabled ? Theme.textTertiary : (parent.visualFocus ? Theme.accent : Theme.textPrimary)
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }
                        onClicked: page.viewModel.priorityRun(appId)
                    }
                    Button {
                        id: linksButton
                        objectName: "openLink"
                        text: Texts.text("OpenLink")
                        flat: true
                        onClicked: linksMenu.popup(linksButton, 0, linksButton.height)
                        Menu {
                            id: linksMenu
                            MenuItem { text: Texts.text("GameList_OpenStoreUrl"); onTriggered: page.viewModel.openLink(appId, "") }
                            MenuItem { text: Texts.text("GameList_OpenSteamDBUrl"); onTriggered: page.viewModel.openLink(appId, "steamdb") }
                            MenuItem { text: Texts.text("GameList_OpenSteamCardUrl"); onTriggered: page.viewModel.openLink(appId, "steamcardexchange") }
                            MenuItem { text: Texts.text("GameList_NavToSteamView"); onTriggered: page.viewModel.openLink(appId, "steam") }
                        }
                    }
                    Button {
                        id: leaveOutButton
                        objectName: "leaveOut"
                        text: blacklisted ? Texts.text("IdleCard_Allow") : Texts.text("IdleCard_LeaveOut")
                        flat: true
                        // As wide for either text, so that a row's other columns stay in place.
                        Layout.preferredWidth: Math.ceil(Math.max(allowText.advanceWidth, leaveOutText.advanceWidth)
                                                         + leftPadding + rightPadding)
                        TextMetrics { id: allowText; font: leaveOutButton.font; text: Texts.text("IdleCard_Allow") }
                        TextMetrics { id: leaveOutText; font: leaveOutButton.font; text: Texts.text("IdleCard_LeaveOut") }
                        onClicked: page.viewModel.toggleBlacklist(appId)
                    }
                }
            }
        }
    }
}
