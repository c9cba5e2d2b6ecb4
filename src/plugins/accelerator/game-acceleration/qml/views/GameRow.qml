// SPDX-License-Identifier: GPL-3.0-or-later
// One game of the list: icon, name with the status badge while active, the chosen region, and
// its actions (region, accelerate or stop, delete). A green border while starting or running.
// Where the actions would leave the name and region too little room, they go on a line below.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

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
    border.color: active ? Theme.severityIcons[1] : (hover.hovered ? Theme.controlStroke : Theme.cardBorder)
    HoverHandler { id: hover }

    GridLayout {
        id: layout
        x: 12
        y: 9
        width: parent.width - 24
        columnSpacing: 11
        rowSpacing: 8
        // The room the name and region want beside the icon (a long name still gives way).
        readonly property real wanted: Math.min(240, Math.max(nameText.implicitWidth + (badge.visible ? badge.implicitWidth + 6 : 0),
                                                              regionText.implicitWidth + 17))
        readonly property bool narrow: width - 40 - actions.implicitWidth - 2 * columnSpacing < wanted
        columns: narrow ? 2 : 3
        GameIcon {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignVCenter
            source: row.game ? Pictures.remote(row.game.bestIconUrl) : ""
            name: row.game ? row.game.name : ""
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    id: nameText
                    textFormat: Text.PlainText
                    objectName: "gameName"
                    width: Math.min(implicitWidth, parent.width)
                    height: Math.max(implicitHeight, badge.height)
                    verticalAlignment: Text.AlignVCenter
                    text: row.game ? row.game.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Rectangle {
                    id: badge
                    objectName: "statusBadge"
                    visible: row.active
                    radius: 9
                    color: Theme.severityBackgrounds[1]
                    implicitWidth: badgeText.implicitWidth + 14
                    implicitHeight: badgeText.implicitHeight + 4
                    Text {
                        id: badgeText
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: row.game ? row.game.statusBadgeText : ""
                        color: Theme.severityIcons[1]
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
            }
            RowLayout {
                spacing: 5
                Icon { key: "globe"; implicitWidth: 12; implicitHeight: 12; color: Theme.textSecondary }
                Text {
                    id: regionText
                    textFormat: Text.PlainText
                    objectName: "gameRegion"
                    Layout.fillWidth: true
                    text: row.game ? row.game.areaDisplayText : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    elide: Text.ElideRight
                }
            }
        }
        RowLayout {
            id: actions
            spacing: 6
            Layout.columnSpan: layout.narrow ? 2 : 1
            Layout.alignment: layout.narrow ? Qt.AlignRight | Qt.AlignVCenter : Qt.AlignVCenter
            PlainButton {
                objectName: "regionButton"
                text: row.texts.t("GameAccelerator_ChangeArea", "Change region")
                font.pixelSize: 12
                padding: 9
                topPadding: 4
                bottomPadding: 4
                onClicked: row.service.acceleratorChangeAreaCommand(row.game)
            }
            AccentButton {
                objectName: "accelerateButton"
                visible: !row.active
                enabled: !row.service || !row.service.currentAcceleratorGame || !row.service.currentAcceleratorGame.isAccelerating
                text: row.texts.t("GameAccelerator_Accelerate", "Accelerate")
                font.pixelSize: 12
                padding: 9
                topPadding: 4
                bottomPadding: 4
                onClicked: row.service.gameAcceleratorCommand(row.game)
            }
            CriticalButton {
                objectName: "stopButton"
                visible: row.active
                enabled: !row.starting
                text: row.starting ? row.texts.t("CommunityFix_Starting", "Starting acceleration...")
                                   : row.texts.t("CommunityFix_StopProxy", "Stop routing")
                font.weight: Font.Normal
                onClicked: row.service.gameAcceleratorCommand(row.game)
            }
            SubtleButton {
                objectName: "deleteButton"
                visible: !row.starting
                implicitWidth: 28
                implicitHeight: 28
                padding: 0
                glyph: "delete"
                glyphSize: 14
                tip: row.texts.t("Delete", "Delete")
                onClicked: row.service.deleteMyGameCommand(row.game)
            }
        }
    }
}
