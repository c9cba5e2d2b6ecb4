// SPDX-License-Identifier: GPL-3.0-or-later
// The game being started or accelerated: a faded cover picture, icon and name with the status
// pill (connecting, or accelerated with the running time), the chosen region as a button that
// opens the picker, delay and loss, and its three actions (launch, show the partner's window,
// stop). Wider than 740 everything stands in one row; narrower, the figures and actions move to a
// second row. The card shows what the game and the service hold; it decides nothing.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property var game
    property var service
    property var texts
    readonly property bool connecting: !!game && game.isAccelerating
    readonly property bool wide: width > 740
    // The delay in the success colour up to 120 ms (an unknown delay counts as 0).
    readonly property bool normalPing: !!game && game.pingValue >= 0 && game.pingValue <= 120
    StateColors { id: colors }
    implicitHeight: grid.implicitHeight + 22
    radius: 8
    color: Theme.cardBackground
    border.color: connecting ? Theme.accent : Theme.severityIcons[1]
    clip: true

    // The cover on the right, fading in from the left.
    Item {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 1
        width: Math.min(400, parent.width)
        Image {
            objectName: "heroCover"
            anchors.fill: parent
            source: card.game ? Pictures.remote(card.game.heroCoverImageUrl) : ""
            sourceSize.width: 420
            fillMode: Image.PreserveAspectCrop
            opacity: 0.16
            asynchronous: true
            smooth: true
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: card.color }
                GradientStop { position: 0.55; color: Qt.rgba(card.color.r, card.color.g, card.color.b, 0.47) }
                GradientStop { position: 1; color: "transparent" }
            }
        }
    }

    GridLayout {
        id: grid
        x: 14
        y: 11
        width: parent.width - 28
        columns: card.wide ? 3 : 2
        columnSpacing: 14
        rowSpacing: 8

        // Identity: icon, name and status, the region button.
        RowLayout {
            Layout.fillWidth: true
            Layout.columnSpan: card.wide ? 1 : 2
            Layout.alignment: Qt.AlignVCenter
            spacing: 12
            GameIcon {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.alignment: Qt.AlignVCenter
                radius: 9
                source: card.game ? Pictures.remote(card.game.bestIconUrl) : ""
                name: card.game ? card.game.name : ""
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 5
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        objectName: "heroName"
                        width: Math.min(implicitWidth, parent.width)
                        height: Math.max(implicitHeight, pill.height)
                        verticalAlignment: Text.AlignVCenter
                        text: card.game ? card.game.name : ""
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        ToolTip.visible: nameHover.hovered && truncated
                        ToolTip.text: text
                        HoverHandler { id: nameHover }
                    }
                    Rectangle {
                        id: pill
                        objectName: "statusPill"
                        radius: 10
                        color: card.connecting ? colors.subtleFill : Theme.severityBackgrounds[1]
                        implicitWidth: pillRow.implicitWidth + 16
                        implicitHeight: pillRow.implicitHeight + 4
                        RowLayout {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 5
                            Rectangle {
                                visible: !card.connecting
                                width: 6
                                height: 6
                                radius: 3
                                color: Theme.severityIcons[1]
                            }
                            Spinner {
                                visible: card.connecting
                                implicitWidth: 11
                                implicitHeight: 11
                            }
                            Text {
                                textFormat: Text.PlainText
                                visible: card.connecting
                                text: card.texts.t("GameAccelerator_Status_Connecting", "Connecting to acceleration node...")
                                color: Theme.accent
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "runningTime"
                                visible: !card.connecting
                                text: card.texts.t("GameAccelerator_Status_Accelerated", "Accelerated") + "  ·  "
                                      + (card.service ? card.service.accelerationDurationText : "")
                                color: Theme.severityIcons[1]
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
                Button {
                    id: areaPill
                    objectName: "areaButton"
                    Layout.alignment: Qt.AlignLeft
                    padding: 8
                    topPadding: 3
                    bottomPadding: 3
                    ToolTip.visible: hovered
                    ToolTip.text: card.texts.t("GameAccelerator_ChangeArea", "Change region")
                    onClicked: card.service.acceleratorChangeAreaCommand(card.game)
                    contentItem: RowLayout {
                        spacing: 6
                        Icon { key: "globe"; implicitWidth: 12; implicitHeight: 12; color: Theme.textSecondary }
                        Text {
                            textFormat: Text.PlainText
                            Layout.maximumWidth: 260
                            text: card.game ? card.game.areaDisplayText : ""
                            color: Theme.textPrimary
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Icon { key: "switch"; implicitWidth: 11; implicitHeight: 11; color: Theme.textSecondary }
                    }
                    background: Rectangle {
                        implicitHeight: 26
                        radius: 6
                        color: areaPill.hovered ? (Theme.dark ? "#08FFFFFF" : "#06000000") : colors.subtleFill
                        border.color: areaPill.hovered ? Theme.controlStroke : Theme.cardBorder
                    }
                }
            }
        }

        // Delay and loss.
        RowLayout {
            objectName: "heroMetrics"
            Layout.alignment: card.wide ? Qt.AlignVCenter : (Qt.AlignLeft | Qt.AlignVCenter)
            spacing: 8
            Repeater {
                model: 2
                delegate: Rectangle {
                    required property int index
                    implicitWidth: Math.max(78, metric.implicitWidth + 20)
                    implicitHeight: metric.implicitHeight + 10
                    radius: 7
                    color: colors.layerAlt
                    border.color: Theme.cardBorder
                    ColumnLayout {
                        id: metric
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            textFormat: Text.PlainText
                            text: index === 0 ? card.texts.t("L10nAccel_001", "Latency") : card.texts.t("L10nAccel_002", "Packet loss")
                            color: Theme.textSecondary
                            font.pixelSize: 11
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: index === 0 ? "pingValue" : "lossValue"
                            text: !card.game ? "" : (index === 0 ? card.game.pingDisplayText : card.game.pingLossDisplayText)
                            color: index === 0 ? (card.normalPing ? Theme.severityIcons[1] : Theme.severityIcons[2]) : Theme.textPrimary
                            font.pixelSize: 15
                            font.weight: Font.Bold
                        }
                    }
                }
            }
        }

        // Launch, the partner's window, stop.
        Flow {
            id: actions
            objectName: "heroActions"
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            // One line when wide; on a narrow card the rest of the second row, wrapping.
            Layout.fillWidth: !card.wide
            Layout.preferredWidth: card.wide ? lineWidth : -1
            readonly property real lineWidth: {
                var used = 0
                for (var i = 0; i < children.length; ++i)
                    if (children[i].visible)
                        used += children[i].implicitWidth + spacing
                return Math.max(0, used - spacing)
            }
            spacing: 6
            layoutDirection: Qt.RightToLeft
            CriticalButton {
                objectName: "heroStop"
                enabled: !card.connecting
                glyph: "stopFilled"
                text: card.texts.t("CommunityFix_StopProxy", "Stop routing")
                padding: 11
                topPadding: 5
                bottomPadding: 5
                implicitHeight: 32
                onClicked: card.service.gameAcceleratorCommand(card.game)
            }
            PlainButton {
                implicitHeight: 32
                padding: 10
                topPadding: 5
                bottomPadding: 5
                glyph: "openWindow"
                font.pixelSize: 12
                text: card.texts.t("GameAccelerator_ShowZentraAccelerator", "Show Zentra Accelerator")
                ToolTip.visible: hovered
                ToolTip.text: text
                onClicked: card.service.showXunYouWindowCommand()
            }
            AccentButton {
                objectName: "launchButton"
                visible: !!card.game && card.game.showStart
                implicitHeight: 32
                padding: 11
                topPadding: 5
                bottomPadding: 5
                glyph: "play"
                glyphSize: 13
                font.pixelSize: 12
                font.weight: Font.DemiBold
                text: card.texts.t("GameList_RuningItemBtn", "Launch game")
                onClicked: card.service.gameLaunchCommand(card.game)
            }
        }
    }

    BusyLine {
        objectName: "connectingLine"
        visible: card.connecting
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 1
        height: 3
    }
}
