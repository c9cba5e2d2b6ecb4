// SPDX-License-Identifier: GPL-3.0-or-later
// The script workshop page: search, install-state tabs, the counts, and one row per catalogue
// entry with its Get or Update button or its Installed badge. Every value comes from `store`.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: root
    required property var store
    color: "#F3F3F3"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Label { text: root.store.text("ScriptStore"); font.pixelSize: 28; color: "#1A1A1A" }
            Item { Layout.fillWidth: true }
            Label { text: root.store.countSummary; color: "#5F5F5F" }
            Button { text: root.store.text("Refresh"); onClicked: root.store.refresh() }
        }

        RowLayout {
            Layout.fillWidth: true
            TextField {
                Layout.fillWidth: true
                placeholderText: root.store.text("Script_SearchPlaceholder")
                text: root.store.searchText
                onTextEdited: root.store.searchText = text
            }
            FilterTabs {
                labels: root.store.filterTabs
                currentIndex: root.store.selectedFilterIndex
                onCurrentIndexChanged: root.store.selectedFilterIndex = currentIndex
            }
        }

        Rectangle {
            visible: root.store.hasError
            Layout.fillWidth: true; Layout.preferredHeight: 40; radius: 4
            color: "#FDE7E9"; border.color: "#F1A7AE"
            Label { anchors.verticalCenter: parent.verticalCenter; x: 12; text: root.store.errorMessage; color: "#8A1620" }
        }

        BusyIndicator { visible: root.store.isLoading; running: visible; Layout.alignment: Qt.AlignHCenter }

        ListView {
            id: list
            Layout.fillWidth: true; Layout.fillHeight: true
            clip: true; spacing: 8
            model: root.store.rows
            delegate: Rectangle {
                required property int index
                required property string name
                required property string author
                required property string describe
                required property string versionDisplay
                required property string matchSummary
                required property bool showGetButton
                required property bool showUpdateButton
                required property bool showInstalledBadge
                required property string newVersionBadge
                required property bool isDownloading
                width: list.width; height: 76; radius: 6
                color: "#FFFFFF"; border.color: "#E5E5E5"
                RowLayout {
                    anchors.fill: parent; anchors.margins: 12; spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 36; Layout.preferredHeight: 36; radius: 8; color: "#8764B8"
                        Label { anchors.centerIn: parent; text: name.length > 0 ? name[0] : "?"; color: "white"; font.pixelSize: 16 }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true; spacing: 2
                        RowLayout {
                            spacing: 8
                            Label { text: name; font.pixelSize: 15; font.bold: true; color: "#1A1A1A" }
                            Label { text: versionDisplay; color: "#5F5F5F" }
                            Label { visible: showUpdateButton; text: newVersionBadge; color: "#0E5A0E"; font.pixelSize: 12 }
                        }
                        Label { text: describe; color: "#5F5F5F"; elide: Text.ElideRight; Layout.fillWidth: true }
                        Label { text: author + "  ·  " + matchSummary; color: "#8A8A8A"; font.pixelSize: 12 }
                    }
                    BusyIndicator { visible: isDownloading; running: visible; Layout.preferredWidth: 28; Layout.preferredHeight: 28 }
                    Label { visible: showInstalledBadge; text: root.store.text("Installed"); color: "#0E7A0D" }
                    Button { visible: showGetButton; text: root.store.text("L10nAccel_072"); highlighted: true; onClicked: root.store.download(index) }
                    Button { visible: showUpdateButton; text: root.store.text("Script_UpdateNow"); onClicked: root.store.download(index) }
                }
            }
        }

        Label {
            visible: root.store.showEmptyState
            Layout.alignment: Qt.AlignHCenter; color: "#5F5F5F"
            text: root.store.text("Script_NoMatchTitle")
        }
    }
}
