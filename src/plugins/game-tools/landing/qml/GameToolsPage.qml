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
          "glyph": "▣", "page": "BorderlessGamePage", "enabled": true, "platforms": ["Linux"] },
        { "title": Texts.text("L10nGames_VacTitle", "CS:GO VAC repair"), "description": Texts.text("L10nGames_VacDescription", "Repair CS:GO VAC blocking issues."),
          "glyph": "◆", "page": "", "enabled": false, "platforms": ["Windows"] },
        { "title": Texts.text("L10nGames_CpuScheduling", "CPU game scheduling optimization"), "description": Texts.text("GameTools_Cpu_Description", "Adjust process priority, CPU cores, and automatic scheduling rules."),
          "glyph": "▦", "page": "CpuSchedulingPage", "enabled": true, "platforms": ["Linux"] },
        { "title": Texts.text("GameTools_Shader_Title", "Clean game caches"), "description": Texts.text("GameTools_Shader_Description", "Scan and clear supported game, launcher, and graphics shader caches."),
          "glyph": "▤", "page": "ShaderCachePage", "enabled": true, "platforms": ["Windows", "macOS", "Linux"] }
    ]
    // The platform badges' marks, on a 16-unit grid (macOS's is the theme's "Apple", on 24):
    // four squares, and a penguin whose eyes, beak and belly are holes.
    readonly property var platformMarks: ({
        "Windows": "M0 0H7V7H0Z M9 0H16V7H9Z M0 9H7V16H0Z M9 9H16V16H9Z",
        "Linux": "M8 0.8 C5.9 0.8 4.9 2.6 4.9 4.6 C4.9 6 4.4 6.9 3.6 8.2 C2.6 9.8 2.2 11.3 2.6 12.6 C2.1 13.1 1.6 13.7 1.9 14.4 C2.3 15.2 4 15.2 5.2 15.4 C6.2 15.6 7.1 15.3 8 15.3 C8.9 15.3 9.8 15.6 10.8 15.4 C12 15.2 13.7 15.2 14.1 14.4 C14.4 13.7 13.9 13.1 13.4 12.6 C13.8 11.3 13.4 9.8 12.4 8.2 C11.6 6.9 11.1 6 11.1 4.6 C11.1 2.6 10.1 0.8 8 0.8 Z M6.05 3.9 A0.65 0.8 0 1 0 7.35 3.9 A0.65 0.8 0 1 0 6.05 3.9 Z M8.65 3.9 A0.65 0.8 0 1 0 9.95 3.9 A0.65 0.8 0 1 0 8.65 3.9 Z M6.3 5.6 L8 4.9 L9.7 5.6 L8 6.6 Z M5.1 10.75 A2.9 3.45 0 1 0 10.9 10.75 A2.9 3.45 0 1 0 5.1 10.75 Z"
    })

    title: Texts.text("GameRelated", "Gaming tools")
    subtitle: GameToolsHeader.author.length > 0 ? Texts.format("Plugin_Author", [GameToolsHeader.author], "Author: {0}") : ""
    description: Texts.text("L10nGames_ToolsDescription", "General game tools")
    actionContent: Component { ToolPageHeader {} }

    ColumnLayout {
        id: content
        width: Math.min(parent.width, 1040)
        spacing: 12
        Rectangle {
            id: launcher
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
                            // The text and the badges under it keep clear of the lines between
                            // the entries.
                            topPadding: 10
                            bottomPadding: 10
                            implicitHeight: Math.max(68, implicitContentHeight + topPadding + bottomPadding)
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
                            // On a card 560 wide or narrower the badges go under the text.
                            contentItem: GridLayout {
                                id: row
                                readonly property bool narrow: launcher.width <= 560
                                columns: 4
                                rows: 2
                                columnSpacing: 12
                                rowSpacing: 0
                                opacity: entry.enabled ? 1 : 0.45
                                Rectangle {
                                    Layout.row: 0
                                    Layout.column: 0
                                    Layout.rowSpan: 2
                                    Layout.preferredWidth: 42
                                    Layout.preferredHeight: 42
                                    Layout.leftMargin: 12
                                    Layout.alignment: Qt.AlignVCenter
                                    radius: 8
                                    color: Theme.accent
                                    Text {
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: modelData.glyph
                                        color: Theme.accentText
                                        font.pixelSize: 22
                                    }
                                }
                                ColumnLayout {
                                    Layout.row: 0
                                    Layout.column: 1
                                    Layout.rowSpan: row.narrow ? 1 : 2
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 2
                                    Text {
                                        textFormat: Text.PlainText
                                        objectName: "toolTitle"
                                        Layout.fillWidth: true
                                        text: modelData.title
                                        wrapMode: Text.WordWrap
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.bodySize
                                        font.weight: Font.DemiBold
                                    }
                                    Text {
                                        textFormat: Text.PlainText
                                        Layout.fillWidth: true
                                        text: modelData.description
                                        wrapMode: Text.WordWrap
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                    }
                                }
                                Row {
                                    objectName: "toolPlatforms"
                                    Layout.row: row.narrow ? 1 : 0
                                    Layout.column: row.narrow ? 1 : 2
                                    Layout.rowSpan: row.narrow ? 1 : 2
                                    Layout.topMargin: row.narrow ? 6 : 0
                                    Layout.alignment: row.narrow ? Qt.AlignLeft | Qt.AlignVCenter : Qt.AlignVCenter
                                    spacing: 6
                                    Repeater {
                                        model: modelData.platforms
                                        delegate: Icon {
                                            id: badge
                                            required property string modelData
                                            objectName: "toolPlatform"
                                            width: 14
                                            height: 14
                                            key: modelData === "macOS" ? "Apple" : "page"
                                            geometry: page.platformMarks[modelData] !== undefined ? page.platformMarks[modelData] : ""
                                            grid: 16
                                            color: Theme.textSecondary
                                            Accessible.role: Accessible.Graphic
                                            Accessible.name: modelData
                                            HoverHandler { id: badgeHover }
                                            ToolTip.visible: badgeHover.hovered
                                            ToolTip.text: modelData
                                        }
                                    }
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.row: 0
                                    Layout.column: 3
                                    Layout.rowSpan: 2
                                    Layout.rightMargin: 12
                                    Layout.alignment: Qt.AlignVCenter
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
