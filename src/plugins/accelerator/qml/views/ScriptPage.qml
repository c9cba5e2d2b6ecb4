// SPDX-License-Identifier: GPL-3.0-or-later
// The script list page: counts, the batch actions, the restart hint and the update banner, the
// filter tabs and search box, and one card per script. Every value comes from `page` (the
// script list page's adapter).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: root
    required property var page
    color: "#F3F3F3"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Label { text: root.page.text("ScriptConfig"); font.pixelSize: 28; color: "#1A1A1A" }
                Label {
                    text: root.page.totalCountText + "  ·  " + root.page.enabledCountText + "  ·  "
                          + root.page.updatesCountText
                    color: "#5F5F5F"; font.pixelSize: 13
                }
            }
            Item { Layout.fillWidth: true }
            Button { text: root.page.text("Script_AddScript"); highlighted: true }
            Button {
                text: root.page.text("Script_CheckUpdates"); enabled: root.page.canRunBatch
                onClicked: root.page.checkAllUpdates()
            }
            Button { text: root.page.text("Refresh"); onClicked: root.page.refreshAll() }
        }

        Rectangle {
            visible: root.page.showRestartProxyHint
            Layout.fillWidth: true; Layout.preferredHeight: 40; radius: 4
            color: "#FFF4CE"; border.color: "#F7D774"
            Label {
                anchors.verticalCenter: parent.verticalCenter; x: 12
                text: root.page.text("Script_ProxyRestartHint"); color: "#5C4400"
            }
        }

        Rectangle {
            visible: root.page.hasAvailableUpdates
            Layout.fillWidth: true; Layout.preferredHeight: 44; radius: 4
            color: "#DFF6DD"; border.color: "#9AD29A"
            RowLayout {
                anchors.fill: parent; anchors.leftMargin: 12; anchors.rightMargin: 8
                Label { text: root.page.updateBannerMessage; color: "#0E5A0E"; Layout.fillWidth: true }
                Button {
                    text: root.page.text("Script_UpdateAll"); enabled: root.page.canRunBatch
                    onClicked: root.page.updateAll()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            FilterTabs {
                labels: root.page.filterTabs
                currentIndex: root.page.selectedFilterIndex
                onCurrentIndexChanged: root.page.selectedFilterIndex = currentIndex
            }
            Item { Layout.fillWidth: true }
            TextField {
                Layout.preferredWidth: 340
                placeholderText: root.page.text("Script_SearchPlaceholder")
                text: root.page.searchText
                onTextEdited: root.page.searchText = text
            }
        }

        ListView {
            id: list
            Layout.fillWidth: true; Layout.fillHeight: true
            clip: true; spacing: 8
            model: root.page.rows
            delegate: Rectangle {
                required property int index
                required property string name
                required property string author
                required property string describe
                required property string versionDisplay
                required property string sourceLabel
                required property string matchSummary
                required property bool isEnabled
                required property bool isUpdate
                required property string newVersionBadge
                required property string updateStatusText
                width: list.width; height: 84; radius: 6
                color: "#FFFFFF"; border.color: "#E5E5E5"
                RowLayout {
                    anchors.fill: parent; anchors.margins: 12; spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 40; Layout.preferredHeight: 40; radius: 8; color: "#005FB8"
                        Label { anchors.centerIn: parent; text: name.length > 0 ? name[0] : "?"; color: "white"; font.pixelSize: 18 }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true; spacing: 2
                        RowLayout {
                            spacing: 8
                            Label { text: name; font.pixelSize: 15; font.bold: true; color: "#1A1A1A" }
                            Label { text: versionDisplay; color: "#5F5F5F" }
                            Rectangle {
                                visible: isUpdate; radius: 3; color: "#DFF6DD"
                                implicitWidth: badge.implicitWidth + 10; implicitHeight: badge.implicitHeight + 4
                                Label { id: badge; anchors.centerIn: parent; text: newVersionBadge; color: "#0E5A0E"; font.pixelSize: 11 }
                            }
                            Rectangle {
                                radius: 3; color: "#EBEBEB"
                                implicitWidth: source.implicitWidth + 10; implicitHeight: source.implicitHeight + 4
                                Label { id: source; anchors.centerIn: parent; text: sourceLabel; color: "#5F5F5F"; font.pixelSize: 11 }
                            }
                        }
                        Label { text: describe; color: "#5F5F5F"; elide: Text.ElideRight; Layout.fillWidth: true }
                        Label {
                            text: [author, matchSummary, updateStatusText].filter(t => t.length > 0).join("  ·  ")
                            color: "#8A8A8A"; font.pixelSize: 12
                        }
                    }
                    Switch { checked: isEnabled; onToggled: root.page.setRowEnabled(index, checked) }
                }
            }
        }

        ColumnLayout {
            visible: root.page.isCompletelyEmpty || root.page.isFilteredEmpty
            Layout.alignment: Qt.AlignHCenter
            Label {
                Layout.alignment: Qt.AlignHCenter; font.pixelSize: 20; color: "#1A1A1A"
                text: root.page.isCompletelyEmpty ? root.page.text("Script_EmptyTitle") : root.page.text("Script_NoMatchTitle")
            }
            Label {
                Layout.alignment: Qt.AlignHCenter; color: "#5F5F5F"
                text: root.page.isCompletelyEmpty ? root.page.text("Script_EmptyHint") : root.page.text("Script_NoMatchHint")
            }
        }
    }
}
