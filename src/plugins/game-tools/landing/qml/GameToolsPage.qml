// SPDX-License-Identifier: GPL-3.0-or-later
// The game tools landing page: one card listing the tools; choosing an enabled entry asks the
// host to open that tool's page. The anti-cheat repair is a Windows tool and stays disabled here.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header

PageBase {
    id: page
    // Raised with "BorderlessGamePage", "CpuSchedulingPage" or "ShaderCachePage".
    signal openTool(string pageName)
    Component.onCompleted: Theme.applyPalette(this)

    readonly property var tools: [
        { "title": Texts.text("L10nGames_BorderlessTitle", "Borderless game window"), "description": Texts.text("L10nGames_BorderlessDescription", "Capture a game window handle to perform window operations."),
          "glyph": "▣", "page": "BorderlessGamePage", "enabled": true, "platforms": "Linux" },
        { "title": Texts.text("L10nGames_VacTitle", "CS:GO VAC repair"), "description": Texts.text("L10nGames_VacDescription", "Repair CS:GO VAC blocking issues."),
          "glyph": "◆", "page": "", "enabled": false, "platforms": Texts.text("L10nGames_WindowsOnly", "Windows only") },
        { "title": Texts.text("L10nGames_CpuScheduling", "CPU game scheduling optimization"), "description": Texts.text("GameTools_Cpu_Description", "Adjust process priority, CPU cores, and automatic scheduling rules."),
          "glyph": "▦", "page": "CpuSchedulingPage", "enabled": true, "platforms": "Linux" },
        { "title": Texts.text("GameTools_Shader_Title", "Clean game caches"), "description": Texts.text("GameTools_Shader_Description", "Scan and clear supported game, launcher, and graphics shader caches."),
          "glyph": "▤", "page": "ShaderCachePage", "enabled": true, "platforms": "Windows · macOS · Linux" }
    ]

    title: Texts.text("GameRelated", "Gaming tools")
    subtitle: GameToolsHeader.author.length > 0 ? Texts.format("Plugin_Author", [GameToolsHeader.author], "Author: {0}") : ""
    description: Texts.text("L10nGames_ToolsDescription", "General game tools")
    actionContent: Component { ToolPageHeader {} }

    ColumnLayout {
        id: content
        width: Math.min(parent.width, 1040)
        spacing: 12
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
                            ToolTip.text: modelData.enabled ? modelData.description : Texts.text("L10nGames_WindowsOnly", "Windows only")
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
