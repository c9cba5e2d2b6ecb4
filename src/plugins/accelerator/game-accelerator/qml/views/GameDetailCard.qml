// SPDX-License-Identifier: GPL-3.0-or-later
// The game being started or accelerated: its picture, name, status with the running time, the
// chosen region (a button that opens the picker), delay and loss, and its three actions.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Rectangle {
    id: card
    property var game
    property var service
    property var texts
    readonly property bool accelerated: !!game && game.isAccelerated
    implicitHeight: layout.implicitHeight + 40
    radius: Theme.overlayCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    clip: true

    Image {
        anchors.fill: parent
        source: card.game ? card.game.heroCoverImageUrl : ""
        fillMode: Image.PreserveAspectCrop
        opacity: 0.18
        asynchronous: true
    }

    ColumnLayout {
        id: layout
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 12
        RowLayout {
            spacing: 14
            GameIcon {
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                source: card.game ? card.game.bestIconUrl : ""
                name: card.game ? card.game.name : ""
            }
            ColumnLayout {
                spacing: 4
                Text {
                    text: card.game ? card.game.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subtitleSize
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    objectName: "statusPill"
                    radius: 10
                    color: card.accelerated ? (Theme.dark ? "#393D1B" : "#DFF6DD") : Theme.paneBackground
                    implicitWidth: pill.implicitWidth + 16
                    implicitHeight: pill.implicitHeight + 6
                    Text {
                        id: pill
                        anchors.centerIn: parent
                        text: card.accelerated
                              ? card.texts.t("GameAccelerator_Status_Accelerated", "Accelerated") + " · " + (card.service ? card.service.accelerationDurationText : "")
                              : card.texts.t("GameAccelerator_Status_Connecting", "Connecting to acceleration node...")
                        color: card.accelerated ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
        RowLayout {
            spacing: 24
            Button {
                text: card.game ? card.game.areaDisplayText : ""
                flat: true
                onClicked: card.service.acceleratorChangeAreaCommand(card.game)
            }
            ColumnLayout {
                visible: card.accelerated
                spacing: 0
                Text { text: card.texts.t("GameAccelerator_Latency", "Latency"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                Text { text: card.game ? card.game.pingDisplayText : ""; color: Theme.textPrimary; font.pixelSize: Theme.subtitleSize; font.weight: Font.DemiBold }
            }
            ColumnLayout {
                visible: card.accelerated
                spacing: 0
                Text { text: card.texts.t("GameAccelerator_PacketLoss", "Packet loss"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                Text { text: card.game ? card.game.pingLossDisplayText : ""; color: Theme.textPrimary; font.pixelSize: Theme.subtitleSize; font.weight: Font.DemiBold }
            }
            Item { Layout.fillWidth: true }
        }
        RowLayout {
            spacing: 8
            AccentButton {
                visible: !!card.game && card.game.showStart
                text: card.texts.t("GameAccelerator_LaunchGame", "Launch game")
                onClicked: card.service.gameLaunchCommand(card.game)
            }
            Button {
                text: card.texts.t("GameAccelerator_ShowZentraAccelerator", "Show Zentra Accelerator")
                onClicked: card.service.showXunYouWindowCommand()
            }
            Button {
                enabled: card.accelerated
                text: card.texts.t("GameAccelerator_Stop", "Stop")
                palette.button: Theme.dark ? "#442726" : "#FDE7E9"
                palette.buttonText: Theme.dark ? "#FF99A4" : "#C42B1C"
                onClicked: card.service.gameAcceleratorCommand(card.game)
            }
        }
    }
}
