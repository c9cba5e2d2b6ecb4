// SPDX-License-Identifier: GPL-3.0-or-later
// One game of the list: icon, name, status badge, region, and its actions.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Rectangle {
    id: row
    property var game
    property var service
    property var texts
    readonly property bool active: !!game && game.isActive
    readonly property bool starting: !!game && game.isAccelerating
    implicitHeight: layout.implicitHeight + 18
    radius: Theme.controlCornerRadius
    color: Theme.cardBackground
    border.color: active ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : (hover.hovered ? Theme.controlStroke : Theme.cardBorder)
    HoverHandler { id: hover }

    RowLayout {
        id: layout
        x: 12
        y: 9
        width: parent.width - 24
        spacing: 11
        GameIcon {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            source: row.game ? row.game.bestIconUrl : ""
            name: row.game ? row.game.name : ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: row.game ? row.game.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: row.active
                    radius: 9
                    color: Theme.dark ? "#393D1B" : "#DFF6DD"
                    implicitWidth: badge.implicitWidth + 14
                    implicitHeight: badge.implicitHeight + 4
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        text: row.game ? row.game.statusBadgeText : ""
                        color: Theme.dark ? "#6CCB5F" : "#0F7B0F"
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }
            Text {
                text: row.game ? row.game.areaDisplayText : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
        }
        Button {
            text: row.texts.t("GameAccelerator_ChangeArea", "Change region")
            font.pixelSize: 12
            onClicked: row.service.acceleratorChangeAreaCommand(row.game)
        }
        AccentButton {
            visible: !row.active
            enabled: !row.service || !row.service.currentAcceleratorGame || !row.service.currentAcceleratorGame.isAccelerating
            text: row.texts.t("GameAccelerator_Accelerate", "Accelerate")
            font.pixelSize: 12
            onClicked: row.service.gameAcceleratorCommand(row.game)
        }
        Button {
            id: stop
            visible: row.active
            enabled: !row.starting
            text: row.starting ? row.texts.t("CommunityFix_Starting", "Starting acceleration...")
                               : row.texts.t("CommunityFix_StopProxy", "Stop routing")
            font.pixelSize: 12
            palette.button: Theme.dark ? "#442726" : "#FDE7E9"
            palette.buttonText: Theme.dark ? "#FF99A4" : "#C42B1C"
            onClicked: row.service.gameAcceleratorCommand(row.game)
        }
        ToolButton {
            visible: !row.starting
            text: "\u2715"
            font.pixelSize: 13
            ToolTip.visible: hovered
            ToolTip.text: row.texts.t("Delete", "Delete")
            onClicked: row.service.deleteMyGameCommand(row.game)
        }
    }
}
