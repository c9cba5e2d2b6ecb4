// SPDX-License-Identifier: GPL-3.0-or-later
// The game tools landing page: one card listing the tools; choosing an enabled entry asks the
// host to open that tool's page. The anti-cheat repair is a Windows tool and stays disabled here.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header

Control {
    id: page
    // Raised with "BorderlessGamePage", "CpuSchedulingPage" or "ShaderCachePage".
    signal openTool(string pageName)
    Component.onCompleted: Theme.applyPalette(this)

    readonly property var tools: [
        { "title": qsTr("Borderless game window"), "description": qsTr("Capture a game window handle to perform window operations."),
          "glyph": "▣", "page": "BorderlessGamePage", "enabled": true, "platforms": "Linux" },
        { "title": qsTr("CS:GO VAC repair"), "description": qsTr("Repair CS:GO VAC blocking issues."),
          "glyph": "◆", "page": "", "enabled": false, "platforms": qsTr("Windows only") },
        { "title": qsTr("CPU game scheduling optimization"), "description": qsTr("Adjust process priority, CPU cores, and automatic scheduling rules."),
          "glyph": "▦", "page": "CpuSchedulingPage", "enabled": true, "platforms": "Linux" },
        { "title": qsTr("Clean game caches"), "description": qsTr("Scan and clear supported game, launcher, and graphics shader caches."),
          "glyph": "▤", "page": "ShaderCachePage", "enabled": true, "platforms": "Windows · macOS · Linux" }
    ]

    contentItem: Flickable {
        contentHeight: content.implicitHeight + 2 * Theme.pageMargin
        clip: true
        ColumnLayout {
            id: content
            x: Theme.pageMargin
            y: Theme.pageMargin
            width: Math.min(page.width - 2 * Theme.pageMargin, 1040)
            spacing: 12
            ToolPageHeader {
                title: Texts.text("GameRelated", "Gaming tools")
                description: Texts.text("L10nGames_ToolsDescription", "General game tools")
            }
            Rectangle {
                objectName: "gameToolsLauncher"
                Layout.fillWidth: true
                implicitHeight: entries.implicitHeight + 8
                radius: Theme.overlayCornerRadius
                color: Theme.cardBackground
                border.color: Theme.cardBorder
                border.width: 1
                ColumnLayout {
                    id: entries
                    x: 4
                    y: 4
                    width: parent.width - 8
                    spacing: 0
                    Repeater {
                        model: page.tools
                        delegate: ColumnLayout {
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            spacing: 0
                            Rectangle {
                                visible: index > 0
                                Layout.fillWidth: true
                                Layout.leftMargin: 66
                                Layout.rightMargin: 12
                                implicitHeight: 1
                                color: Theme.cardBorder
                            }
                            AbstractButton {
                                id: entry
                                objectName: "toolEntry" + index
                                Layout.fillWidth: true
                                implicitHeight: Math.max(68, row.implicitHeight + 20)
                                enabled: modelData.enabled
                                hoverEnabled: true
                                ToolTip.delay: 800
                                ToolTip.visible: hovered
                                ToolTip.text: modelData.enabled ? modelData.description : qsTr("Windows only")
                                onClicked: page.openTool(modelData.page)
                                background: Rectangle {
                                    radius: Theme.controlCornerRadius
                                    color: entry.pressed ? Theme.subtleFillPressed
                                                         : entry.hovered ? Theme.subtleFillHover : "transparent"
                                }
                                contentItem: RowLayout {
                                    id: row
                                    spacing: 12
                                    opacity: entry.enabled ? 1 : 0.45
                                    Rectangle {
                                        Layout.preferredWidth: 42
                                        Layout.preferredHeight: 42
                                        Layout.leftMargin: 12
                                        radius: 8
                                        color: Theme.accent
                                        Text {
                                            anchors.centerIn: parent
                                            text: modelData.glyph
                                            color: Theme.accentText
                                            font.pixelSize: 22
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            Layout.fillWidth: true
                                            text: modelData.title
                                            wrapMode: Text.WordWrap
                                            color: Theme.textPrimary
                                            font.pixelSize: Theme.bodySize
                                            font.weight: Font.DemiBold
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: modelData.description
                                            wrapMode: Text.WordWrap
                                            color: Theme.textSecondary
                                            font.pixelSize: Theme.captionSize
                                        }
                                    }
                                    Text {
                                        text: modelData.platforms
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                    }
                                    Text {
                                        Layout.rightMargin: 12
                                        text: "›"
                                        color: Theme.textSecondary
                                        font.pixelSize: 22
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
