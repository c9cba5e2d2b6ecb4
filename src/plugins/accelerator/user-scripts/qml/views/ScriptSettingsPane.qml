// SPDX-License-Identifier: GPL-3.0-or-later
// The script settings pane beside the script page: the feature switches, the injection scope
// (all user agents, or only those matching a browser preset or a custom rule, with a tester and a
// reset) and the quick links. It holds no state: every value is `settings`' (the script settings
// adapter), so a change made elsewhere shows at once.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ScriptPalette {
    id: pane
    objectName: "scriptSettingsPane"
    required property var settings
    readonly property var s: settings
    implicitHeight: column.implicitHeight + 28

    component Caption: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        wrapMode: Text.Wrap
    }
    component Heading: Label {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    // A switch and its label, placed by bindings: the wrapping label's height follows its width,
    // which a row layout kept from its first, narrow layout (the switch then drew rows below).
    component SwitchRow: Item {
        id: switchRow
        property alias checked: toggle.checked
        property string label
        signal toggleRequested()
        Layout.fillWidth: true
        implicitWidth: toggle.implicitWidth + 8 + switchLabel.implicitWidth
        implicitHeight: Math.max(toggle.implicitHeight, switchLabel.implicitHeight)
        ToggleSwitch {
            id: toggle
            y: Math.round((switchRow.height - height) / 2)
            onToggleRequested: switchRow.toggleRequested()
        }
        Label {
            id: switchLabel
            textFormat: Text.PlainText
            x: toggle.width + 8
            width: Math.max(0, switchRow.width - x)
            y: Math.round((switchRow.height - height) / 2)
            text: switchRow.label
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
    }
    component PaneCard: ScriptCard {
        Layout.fillWidth: true
        default property alias body: stack.data
        property alias spacing: stack.spacing
        implicitHeight: stack.implicitHeight + 2 * padding
        ColumnLayout { id: stack; width: parent.width; spacing: 10 }
    }
    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        implicitHeight: 1
        color: Theme.cardBorder
    }

    contentItem: Item {
        ColumnLayout {
            id: column
            x: 14
            y: 14
            width: pane.width - 28
            spacing: 10

            ColumnLayout {
                spacing: 2
                Label {
                    textFormat: Text.PlainText
                    text: pane.s.text("Script_Settings")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subtitleSize
                    font.weight: Font.DemiBold
                }
                Caption { objectName: "scopeSummary"; text: pane.s.scopeSummary }
            }

            PaneCard {
                Heading { text: pane.s.text("Script_Settings_General") }
                SwitchRow {
                    label: pane.s.text("CommunityFix_EnableScriptService")
                    checked: pane.s.isEnableScript
                    onToggleRequested: pane.s.isEnableScript = !pane.s.isEnableScript
                }
                SwitchRow {
                    label: pane.s.text("Script_AutoUpdate")
                    checked: pane.s.isAutoCheckScriptUpdate
                    onToggleRequested: pane.s.isAutoCheckScriptUpdate = !pane.s.isAutoCheckScriptUpdate
                }
                SwitchRow {
                    label: pane.s.text("CommunityFix_ProxyOnlyOnScript")
                    checked: pane.s.onlyEnableProxyScript
                    onToggleRequested: pane.s.onlyEnableProxyScript = !pane.s.onlyEnableProxyScript
                }
            }

            PaneCard {
                ColumnLayout {
                    spacing: 2
                    Heading { text: pane.s.text("Script_Settings_ScopeSection") }
                    Caption { text: pane.s.text("Script_Settings_ScopeHint") }
                }
                // A positioner, not a layout: the wrapping choices' heights follow their width.
                Column {
                    Layout.fillWidth: true
                    spacing: 6
                    ButtonGroup { id: modeGroup }
                    RadioButton {
                        width: parent.width
                        ButtonGroup.group: modeGroup
                        checked: pane.s.isScopeAll
                        onToggled: if (checked) pane.s.isScopeAll = true
                        text: pane.s.text("Script_Settings_ScopeModeAll")
                        contentItem: Label {
                            textFormat: Text.PlainText
                            leftPadding: parent.indicator.width + parent.spacing
                            text: parent.text
                            font: parent.font
                            color: parent.textColour
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.Wrap
                        }
                    }
                    RadioButton {
                        objectName: "scopeSelected"
                        width: parent.width
                        ButtonGroup.group: modeGroup
                        checked: pane.s.isScopeSelected
                        onToggled: if (checked) pane.s.isScopeSelected = true
                        text: pane.s.text("Script_Settings_ScopeModeSelected")
                        contentItem: Label {
                            textFormat: Text.PlainText
                            leftPadding: parent.indicator.width + parent.spacing
                            text: parent.text
                            font: parent.font
                            color: parent.textColour
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.Wrap
                        }
                    }
                }

                ColumnLayout {
                    objectName: "selectedScope"
                    visible: pane.s.isScopeSelected
                    Layout.fillWidth: true
                    spacing: 10

                    InfoBox {
                        Layout.fillWidth: true
                        visible: pane.s.isScopeEmptyWarning
                        severity: 2
                        message: pane.s.text("Script_ScopeEmptyWarning")
                    }
                    Heading { text: pane.s.text("Script_Settings_Presets") }
                    ColumnLayout {
                        spacing: 6
                        Repeater {
                            model: [
                                { key: "Steam", on: pane.s.presetSteamBrowser },
                                { key: "Chrome", on: pane.s.presetChrome },
                                { key: "Edge", on: pane.s.presetEdge }
                            ]
                            Rectangle {
                                required property var modelData
                                Layout.fillWidth: true
                                implicitHeight: preset.implicitHeight + 16
                                radius: 6
                                color: Theme.paneBackground
                                border.width: 1
                                border.color: Theme.cardBorder
                                CheckBox {
                                    id: preset
                                    x: 10
                                    y: 8
                                    width: parent.width - 20
                                    checked: modelData.on
                                    text: pane.s.text("Script_Settings_Preset_" + modelData.key)
                                    onToggled: {
                                        if (modelData.key === "Steam") pane.s.presetSteamBrowser = checked
                                        else if (modelData.key === "Chrome") pane.s.presetChrome = checked
                                        else pane.s.presetEdge = checked
                                    }
                                    contentItem: ColumnLayout {
                                        spacing: 2
                                        Label {
                                            textFormat: Text.PlainText
                                            Layout.leftMargin: preset.indicator.width + preset.spacing
                                            Layout.fillWidth: true
                                            text: preset.text
                                            color: Theme.textPrimary
                                            font.weight: Font.DemiBold
                                            wrapMode: Text.Wrap
                                        }
                                        Label {
                                            id: presetDescription
                                            textFormat: Text.PlainText
                                            objectName: "presetDescription"
                                            Layout.leftMargin: preset.indicator.width + preset.spacing
                                            Layout.fillWidth: true
                                            text: pane.s.text("Script_Settings_Preset_" + modelData.key + "Desc")
                                            color: Theme.textSecondary
                                            font.pixelSize: Theme.captionSize
                                            wrapMode: Text.Wrap
                                            LoneCharacterGuard { target: presetDescription }
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Separator {}

                    ColumnLayout {
                        spacing: 6
                        Heading { text: pane.s.text("Script_Settings_CustomUa") }
                        Caption { text: pane.s.text("Script_Settings_CustomUaHint") }
                        RowLayout {
                            spacing: 6
                            TextField {
                                id: ruleBox
                                objectName: "ruleBox"
                                Layout.fillWidth: true
                                placeholderText: pane.s.text("Script_Settings_CustomUaPlaceholder")
                                text: pane.s.newCustomUserAgent
                                onTextEdited: pane.s.newCustomUserAgent = text
                                onAccepted: pane.s.addCustomUserAgent()
                            }
                            ScriptButton {
                                accent: true
                                text: pane.s.text("Script_Settings_CustomUaAdd")
                                onClicked: pane.s.addCustomUserAgent()
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            objectName: "ruleError"
                            Layout.fillWidth: true
                            visible: pane.s.hasCustomUserAgentError
                            text: pane.s.customUserAgentError
                            color: Theme.severityIcons[3]
                            font.pixelSize: Theme.captionSize
                            wrapMode: Text.Wrap
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: rules.implicitHeight + 12
                            radius: 6
                            color: Theme.paneBackground
                            border.width: 1
                            border.color: Theme.cardBorder
                            ColumnLayout {
                                id: rules
                                x: 8
                                y: 6
                                width: parent.width - 16
                                spacing: 4
                                Caption {
                                    visible: !pane.s.hasCustomUserAgents
                                    text: pane.s.text("Script_Settings_CustomUaEmpty")
                                }
                                Repeater {
                                    model: pane.s.hasCustomUserAgents ? pane.s.customUserAgents : []
                                    // A rule and its delete button, placed by bindings.
                                    Item {
                                        id: ruleRow
                                        objectName: "customRule"
                                        required property string modelData
                                        Layout.fillWidth: true
                                        implicitHeight: Math.max(ruleText.implicitHeight, ruleDelete.implicitHeight)
                                        Label {
                                            id: ruleText
                                            textFormat: Text.PlainText
                                            width: Math.max(0, ruleRow.width - ruleDelete.width - 6)
                                            y: Math.round((ruleRow.height - height) / 2)
                                            text: ruleRow.modelData
                                            color: Theme.textPrimary
                                            font.family: "DejaVu Sans Mono"
                                            font.pixelSize: 12
                                            wrapMode: Text.WrapAnywhere
                                        }
                                        ScriptButton {
                                            id: ruleDelete
                                            x: ruleRow.width - width
                                            y: Math.round((ruleRow.height - height) / 2)
                                            transparent: true
                                            iconKey: "delete"
                                            iconSize: 12
                                            padding: 6
                                            tip: pane.s.text("Delete")
                                            onClicked: pane.s.removeCustomUserAgent(ruleRow.modelData)
                                        }
                                    }
                                }
                            }
                        }
                    }
                    Separator {}

                    ColumnLayout {
                        spacing: 6
                        Heading { text: pane.s.text("Script_Settings_UaTester") }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: ["Steam", "Chrome", "Edge", "Firefox"]
                                ScriptButton {
                                    required property string modelData
                                    text: modelData
                                    padding: 8
                                    topPadding: 3
                                    bottomPadding: 3
                                    onClicked: pane.s.fillSampleUserAgent(modelData.toLowerCase())
                                }
                            }
                        }
                        TextField {
                            Layout.fillWidth: true
                            placeholderText: pane.s.text("Script_Settings_UaTesterPlaceholder")
                            text: pane.s.testUserAgentInput
                            onTextEdited: pane.s.testUserAgentInput = text
                        }
                        Rectangle {
                            objectName: "testerBadge"
                            Layout.fillWidth: true
                            visible: pane.s.hasTestUserAgentInput
                            implicitHeight: result.implicitHeight + 12
                            radius: 6
                            color: pane.s.testUserAgentMatched ? Theme.severityBackgrounds[1]
                                                              : (Theme.dark ? "#15FFFFFF" : "#0F000000")
                            Label {
                                id: result
                                textFormat: Text.PlainText
                                x: 10
                                y: 6
                                width: parent.width - 20
                                text: pane.s.testUserAgentResultText
                                color: pane.s.testUserAgentMatched ? Theme.severityIcons[1] : Theme.textPrimary
                                font.pixelSize: Theme.captionSize
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                    ScriptButton {
                        Layout.fillWidth: true
                        text: pane.s.text("Script_Settings_ResetScope")
                        onClicked: pane.s.resetScope()
                    }
                }
            }

            PaneCard {
                spacing: 8
                Heading { text: pane.s.text("Script_Settings_QuickLinks") }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    ScriptButton {
                        iconKey: "globe"; iconSize: 14
                        text: pane.s.text("Script_Source_ScriptCat")
                        tip: pane.s.text("Script_OpenScriptCatTip") + " (" + pane.s.scriptCatHome + ")"
                        onClicked: pane.s.openScriptCat()
                    }
                    ScriptButton {
                        iconKey: "globe"; iconSize: 14
                        text: pane.s.text("Script_Source_GreasyFork")
                        tip: pane.s.text("Script_OpenGreasyForkTip") + " (" + pane.s.greasyForkHome + ")"
                        onClicked: pane.s.openGreasyFork()
                    }
                    ScriptButton {
                        iconKey: "store"; iconSize: 14
                        text: pane.s.text("ScriptStore")
                        onClicked: pane.s.openScriptStore()
                    }
                    ScriptButton {
                        iconKey: "folder"; iconSize: 14
                        text: pane.s.text("Script_OpenDirectory")
                        onClicked: pane.s.openScriptsDirectory()
                    }
                }
            }
        }
    }
}
