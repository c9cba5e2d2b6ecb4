// SPDX-License-Identifier: GPL-3.0-or-later
// Idle play: the waitlist as tiles, each running or paused, with launch/pause all, remove all and
// the automatic start switch.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell
import Lumora.GameList.ViewModels

Control {
    id: page
    property IdleAppsPageViewModel viewModel: IdleAppsPageViewModel {}
    // The top-right corner the library frame covers (its floating tab strip).
    property size cornerReserve: Qt.size(0, 0)
    Component.onCompleted: Theme.applyPalette(this)

    contentItem: ColumnLayout {
        spacing: 10
        SectionHeader {
            cornerReserve: page.cornerReserve
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.topMargin: 16
            title: qsTr("Steam playtime idling")
            description: qsTr("Keep games running in Steam without starting them, so that Steam counts their playtime.")
            // On a narrow page the switch's text gives way (elided) so that the buttons stay in.
            CheckBox {
                Layout.fillWidth: true
                Layout.minimumWidth: 60
                text: qsTr("Start with Steam")
                checked: viewModel ? viewModel.isAutoAFKApps : false
                onToggled: viewModel.isAutoAFKApps = checked
            }
            Button { text: qsTr("Refresh"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.refresh() }
            Button { text: qsTr("Remove all"); flat: true; implicitWidth: implicitContentWidth + leftPadding + rightPadding; onClicked: viewModel.deleteAll() }
            AccentButton {
                text: viewModel && viewModel.runState ? qsTr("Pause all") : qsTr("Launch all")

                enabled: !!viewModel && !viewModel.runLoaingState
                onClicked: viewModel.runOrStopAll()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Text {
                anchors.centerIn: parent
                visible: tiles.count === 0
                text: qsTr("Add games to the Idle Play waitlist from the library's game menu.")
                color: Theme.textSecondary
            }
            GridView {
                id: tiles
                anchors.fill: parent
                anchors.leftMargin: Theme.pageMargin - 4
                anchors.rightMargin: Theme.pageMargin - 4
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
                                    text: (idling ? qsTr("Running") : qsTr("Paused")) + "  ·  " + appId
                                    color: idling ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                }
                            }
                            Button { text: idling ? qsTr("Pause") : qsTr("Play"); onClicked: viewModel.runStop(appId) }
                            Button { text: "✕"; flat: true; implicitWidth: 32; onClicked: viewModel.deleteApp(appId) }
                        }
                    }
                }
            }
        }
    }
}
