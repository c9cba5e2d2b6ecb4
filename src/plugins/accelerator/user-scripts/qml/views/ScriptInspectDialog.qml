// SPDX-License-Identifier: GPL-3.0-or-later
// The add-and-inspect dialog's content: what a script will do before it is installed - its
// summary, the warnings, the match and exclude rules, the permissions and connection targets
// and the required scripts. Every value comes from `inspector`. Shown on its own (`chrome`), it
// draws its title and buttons too; the script page's dialog host draws those itself.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ScriptPalette {
    id: root
    required property var inspector
    property bool chrome: false
    background: Rectangle { color: root.chrome ? Theme.windowBackground : "transparent" }

    component Section: ColumnLayout {
        id: section
        property string title
        property var items: []
        visible: items.length > 0
        spacing: 4
        Layout.fillWidth: true
        Label { text: section.title; font.weight: Font.DemiBold; color: Theme.textPrimary }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: section.items
                Rectangle {
                    required property string modelData
                    radius: 3
                    color: Theme.cardBackground
                    border.width: 1
                    border.color: Theme.cardBorder
                    implicitWidth: Math.min(chip.implicitWidth + 12, section.width)
                    implicitHeight: chip.implicitHeight + 6
                    Label {
                        id: chip
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, section.width - 12)
                        text: modelData
                        color: Theme.textPrimary
                        font.family: "DejaVu Sans Mono"
                        font.pixelSize: 12
                        elide: Text.ElideMiddle
                    }
                }
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        Label {
            visible: root.chrome
            Layout.leftMargin: 24
            Layout.topMargin: 24
            text: root.inspector.dialogTitle
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: body
                x: root.chrome ? 24 : 8
                width: parent.width - 2 * x
                spacing: 12

                ColumnLayout {
                    objectName: "inspectBusy"
                    visible: root.inspector.isBusy
                    Layout.fillWidth: true
                    spacing: 8
                    BusyIndicator { running: parent.visible; Layout.alignment: Qt.AlignHCenter }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: root.inspector.text("Script_Inspect_Fetching")
                        color: Theme.textSecondary
                    }
                }

                InfoBox {
                    objectName: "inspectError"
                    Layout.fillWidth: true
                    visible: root.inspector.hasError
                    severity: 3
                    message: root.inspector.errorMessage
                }

                ScriptCard {
                    objectName: "inspectSummary"
                    visible: root.inspector.hasResult
                    Layout.fillWidth: true
                    implicitHeight: summary.implicitHeight + 2 * padding
                    RowLayout {
                        id: summary
                        width: parent.width
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Flow {
                                Layout.fillWidth: true
                                spacing: 6
                                Label {
                                    width: Math.min(implicitWidth, parent.width)
                                    text: root.inspector.scriptName
                                    color: Theme.textPrimary
                                    font.pixelSize: 16
                                    font.weight: Font.DemiBold
                                    wrapMode: Text.Wrap
                                }
                                ScriptBadge {
                                    objectName: "inspectVersion"
                                    text: root.inspector.scriptVersion
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                // Only the parts there are, so that a missing one leaves no empty slot.
                                text: [root.inspector.text("Script_Inspect_LabelAuthor") + ": " + root.inspector.scriptAuthor,
                                       root.inspector.sourceOriginLabel, root.inspector.sizeDisplay,
                                       "run-at " + root.inspector.runAt].filter(part => part.length > 0).join("  \u00B7  ")
                                color: Theme.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        ScriptBadge { text: root.inspector.installModeBadge; kind: "accent" }
                    }
                }

                Repeater {
                    model: root.inspector.warnings
                    Rectangle {
                        required property var modelData
                        readonly property int level: modelData.severity === 2 ? 3 : (modelData.severity === 1 ? 2 : 0)
                        Layout.fillWidth: true
                        implicitHeight: warn.implicitHeight + 16
                        radius: Theme.controlCornerRadius
                        color: Theme.severityBackgrounds[level]
                        border.width: 1
                        border.color: Theme.highContrast ? Theme.severityIcons[level] : Theme.cardBorder
                        RowLayout {
                            id: warn
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.margins: 10
                            spacing: 10
                            Icon {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 16
                                implicitHeight: 16
                                key: ["info", "check", "warning", "error"][parent.parent.level]
                                color: Theme.severityIcons[parent.parent.level]
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label { text: modelData.title; font.weight: Font.DemiBold; color: Theme.textPrimary }
                                Label {
                                    text: modelData.detail
                                    wrapMode: Text.WordWrap
                                    Layout.fillWidth: true
                                    color: Theme.textSecondary
                                }
                            }
                        }
                    }
                }

                Section { title: root.inspector.text("Script_Inspect_SectionMatchRules"); items: root.inspector.matchRules }
                Section { title: root.inspector.text("Script_Inspect_SectionExcludeRules"); items: root.inspector.excludeRules }
                Section {
                    title: root.inspector.text("Script_Inspect_SectionPermissions")
                    items: root.inspector.grants.concat(root.inspector.connects)
                }
                Section { title: root.inspector.text("Script_Inspect_SectionRequires"); items: root.inspector.requires }
            }
        }

        RowLayout {
            visible: root.chrome
            Layout.alignment: Qt.AlignRight
            Layout.margins: 24
            spacing: 8
            ScriptButton {
                accent: true
                text: root.inspector.confirmButtonText
                enabled: root.inspector.canConfirmInstall
            }
            ScriptButton { text: root.inspector.text("Cancel") }
        }
    }
}
