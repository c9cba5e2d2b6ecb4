// SPDX-License-Identifier: GPL-3.0-or-later
// The add-and-inspect dialog's content: what a script will do before it is installed - its
// summary, the warnings, the match and exclude rules, the permissions and connection targets
// and the required scripts. Every value comes from `inspector`.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: root
    required property var inspector
    color: "#F3F3F3"

    component Section: ColumnLayout {
        property string title
        property var items: []
        visible: items.length > 0
        spacing: 4
        Layout.fillWidth: true
        Label { text: parent.title; font.bold: true; color: "#1A1A1A" }
        Flow {
            Layout.fillWidth: true; spacing: 6
            Repeater {
                model: parent.parent.items
                Rectangle {
                    required property string modelData
                    radius: 3; color: "#FFFFFF"; border.color: "#E5E5E5"
                    implicitWidth: chip.implicitWidth + 12; implicitHeight: chip.implicitHeight + 6
                    Label { id: chip; anchors.centerIn: parent; text: modelData; font.family: "monospace"; font.pixelSize: 12 }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        Label { text: root.inspector.dialogTitle; font.pixelSize: 24; color: "#1A1A1A" }

        Rectangle {
            Layout.fillWidth: true; Layout.preferredHeight: 72; radius: 6
            color: "#FFFFFF"; border.color: "#E5E5E5"
            RowLayout {
                anchors.fill: parent; anchors.margins: 12; spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true; spacing: 2
                    Label { text: root.inspector.scriptName + "  v" + root.inspector.scriptVersion; font.pixelSize: 16; font.bold: true }
                    Label {
                        text: root.inspector.text("Script_Inspect_LabelAuthor") + ": " + root.inspector.scriptAuthor
                              + "  ·  " + root.inspector.sourceOriginLabel + "  ·  " + root.inspector.sizeDisplay
                              + "  ·  run-at " + root.inspector.runAt
                        color: "#5F5F5F"
                    }
                }
                Rectangle {
                    radius: 3; color: "#E8F1FB"
                    implicitWidth: badge.implicitWidth + 14; implicitHeight: badge.implicitHeight + 6
                    Label { id: badge; anchors.centerIn: parent; text: root.inspector.installModeBadge; color: "#005FB8" }
                }
            }
        }

        Repeater {
            model: root.inspector.warnings
            Rectangle {
                required property var modelData
                Layout.fillWidth: true; implicitHeight: warn.implicitHeight + 16; radius: 4
                color: modelData.severity === 2 ? "#FDE7E9" : (modelData.severity === 1 ? "#FFF4CE" : "#E8F1FB")
                border.color: modelData.severity === 2 ? "#F1A7AE" : (modelData.severity === 1 ? "#F7D774" : "#B7D3F0")
                ColumnLayout {
                    id: warn
                    anchors.left: parent.left; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: 10; spacing: 2
                    Label { text: modelData.title; font.bold: true }
                    Label { text: modelData.detail; wrapMode: Text.WordWrap; Layout.fillWidth: true; color: "#3A3A3A" }
                }
            }
        }

        Section { title: root.inspector.text("Script_Inspect_SectionMatchRules"); items: root.inspector.matchRules }
        Section { title: root.inspector.text("Script_Inspect_SectionExcludeRules"); items: root.inspector.excludeRules }
        Section { title: root.inspector.text("Script_Inspect_SectionPermissions"); items: root.inspector.grants.concat(root.inspector.connects) }
        Section { title: root.inspector.text("Script_Inspect_SectionRequires"); items: root.inspector.requires }

        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button { text: root.inspector.text("Cancel") }
            Button { text: root.inspector.confirmButtonText; highlighted: true; enabled: root.inspector.canConfirmInstall }
        }
    }
}
