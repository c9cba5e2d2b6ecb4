// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU scheduling page, in two tabs. "Processes": the chosen process and the ways to choose
// one (the process dialog, or dragging the cross onto a game window), the editor of its priority
// and logical processors with the core presets, apply and restore, and saving its settings (or a
// game or background template) as a rule; "Rules": the saved rules. Every value is a binding to
// the view model and every button one of its commands; the view model samples processes only
// while the page is shown and its window is not minimised.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header
import Lumora.GameTools.WindowTool

PageBase {
    id: page
    property var viewModel: null
    // The picker dialog while it is open.
    property var openPicker: null
    onViewModelChanged: if (viewModel) viewModel.start(page)
    // The rules scroll by themselves, in a list that makes its rows as they come into view.
    scrollDisabled: tabs.currentIndex === 1 && !!viewModel && !viewModel.hasNoRules
    Component.onDestruction: {
        if (openPicker)
            openPicker.reject()
        if (viewModel)
            viewModel.stop()
    }
    // The activity test of the view model's refreshes.
    Binding {
        target: page.viewModel
        property: "pageActive"
        when: !!page.viewModel
        value: page.visible && (!page.Window.window || page.Window.window.visibility !== Window.Minimized)
    }
    // The theme's palette for the standard controls; checked buttons (the chosen cores, the
    // active preset) take the accent.
    Component.onCompleted: {
        Theme.applyPalette(page)
        palette.dark = Qt.binding(() => Theme.accent)
        palette.brightText = Qt.binding(() => Theme.accentText)
    }

    component Card: Rectangle {
        property string title
        default property alias body: inner.data
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        implicitHeight: inner.implicitHeight + (title.length > 0 ? heading.implicitHeight + 10 : 0) + 32
        radius: Theme.overlayCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        border.width: 1
        Text {
            id: heading
            textFormat: Text.PlainText
            x: 16
            y: 16
            visible: parent.title.length > 0
            text: parent.title
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            id: inner
            x: 16
            y: heading.visible ? heading.y + heading.height + 10 : 16
            width: parent.width - 32
            spacing: 8
        }
    }
    component Detail: Text {
        id: detail
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        LoneCharacterGuard { target: detail }
    }
    component Strong: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
    }

    function chooseProcess() {
        if (openPicker || !viewModel)
            return
        viewModel.processListActive = true
        const picker = pickerComponent.createObject(page.Window.window ? page.Window.window.contentItem : page,
                                                   { viewModel: page.viewModel })
        openPicker = picker
        picker.closed.connect(() => {
            if (picker.result === Dialog.Accepted && picker.chosenIndex >= 0 && page.viewModel)
                page.viewModel.selectProcess(picker.chosenIndex)
            if (page.viewModel)
                page.viewModel.processListActive = false
            openPicker = null
            picker.destroy()
            if (chooseButton.visible)
                chooseButton.forceActiveFocus()
        })
        picker.open()
    }
    Component {
        id: pickerComponent
        CpuProcessPicker {}
    }

    title: Texts.text("GameTools_Cpu_Title", "CPU scheduling")
    subtitle: GameToolsHeader.author.length > 0 ? Texts.format("Plugin_Author", [GameToolsHeader.author], "Author: {0}") : ""
    description: Texts.text("GameTools_Cpu_Description", "Adjust process priority, CPU cores, and automatic scheduling rules.")
    actionContent: Component { ToolPageHeader {} }

    ColumnLayout {
        id: content
        width: Math.min(1080, parent.width)
        height: page.scrollDisabled ? parent.height : implicitHeight
        spacing: 12
        TabBar {
            id: tabs
            objectName: "tabs"
            Layout.fillWidth: true
            component PageTab: TabButton {
                id: tab
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: tab.text
                    horizontalAlignment: Text.AlignHCenter
                    color: tab.checked ? Theme.textPrimary : Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                    font.weight: tab.checked ? Font.DemiBold : Font.Normal
                }
                background: Rectangle {
                    color: tab.hovered && !tab.checked ? Theme.subtleFillHover : "transparent"
                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width / 3
                        height: 3
                        radius: 1.5
                        visible: tab.checked
                        color: Theme.accent
                    }
                }
            }
            background: Item {}
            PageTab { text: Texts.text("GameTools_Cpu_Processes", "Processes") }
            PageTab { objectName: "rulesTab"; text: Texts.text("GameTools_Cpu_Rules", "Rules") }
        }
        GridLayout {
                id: processLayout
                objectName: "ProcessLayout"
                visible: tabs.currentIndex === 0
                Layout.fillWidth: true
                // One column at 700 or narrower: picker, editor, rules.
                readonly property bool narrow: content.width <= 700
                columns: narrow ? 1 : 2
                columnSpacing: 12
                rowSpacing: 10
                Layout.alignment: Qt.AlignTop
                Card {
                    id: pickerCard
                    objectName: "ProcessPicker"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.preferredWidth: processLayout.narrow ? content.width : (content.width - 12) * 5 / 12
                    Detail {
                        visible: !viewModel || viewModel.hasNoProcess
                        text: Texts.text("GameTools_Cpu_SelectProcess", "Select a process to edit its scheduling.")
                    }
                    ColumnLayout {
                        visible: !!viewModel && viewModel.hasProcess
                        spacing: 3
                        RowLayout {
                            spacing: 8
                            Image {
                                objectName: "selectedProcessIcon"
                                Layout.preferredWidth: 28
                                Layout.preferredHeight: 28
                                Layout.alignment: Qt.AlignTop
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                                sourceSize: Qt.size(56, 56)
                                source: viewModel ? viewModel.processIcon : ""
                            }
                            Strong { objectName: "processName"; text: viewModel ? viewModel.processName : "" }
                        }
                        Detail { text: viewModel ? Texts.format("GameTools_Cpu_Pid", [viewModel.processPid], "PID {0}") : "" }
                        PathLink {
                            objectName: "processPath"
                            Layout.fillWidth: true
                            visible: !!viewModel && viewModel.processPath.trim().length > 0
                            path: viewModel ? viewModel.processPath : ""
                            fontSize: 12
                            onClicked: viewModel.openLocation(path)
                        }
                    }
                    InfoBox {
                        Layout.fillWidth: true
                        severity: 2
                        visible: !!viewModel && viewModel.hasProcess && viewModel.processStatus.length > 0
                        message: viewModel ? viewModel.processStatus : ""
                    }
                    Button {
                        id: chooseButton
                        objectName: "ChooseProcessButton"
                        text: Texts.text("GameTools_Cpu_ChooseProcess", "Choose process")
                        highlighted: !viewModel || viewModel.hasNoProcess
                        enabled: !!viewModel && viewModel.rulesAreEditable
                        onClicked: page.chooseProcess()
                    }
                    RowLayout {
                        visible: !!viewModel && viewModel.isWindowPickingSupported
                        spacing: 10
                        WindowPicker {
                            objectName: "WindowPicker"
                            canPick: !!viewModel && viewModel.rulesAreEditable
                            instruction: Texts.text("GameRelated_Borderless_MoveMouseTip", "Drag the cross to game window to perform subsequent actions.")
                            Accessible.name: Texts.text("GameTools_Cpu_PickWindow", "Pick a game window")
                            onDropped: viewModel.pickProcessUnderPointer()
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Strong { text: Texts.text("GameTools_Cpu_PickWindow", "Pick a game window") }
                            Detail { text: Texts.text("GameRelated_Borderless_MoveMouseTip", "Drag the cross to game window to perform subsequent actions.") }
                        }
                    }
                }
                ColumnLayout {
                    id: editor
                    objectName: "ProcessEditor"
                    Layout.row: processLayout.narrow ? 1 : 0
                    Layout.column: processLayout.narrow ? 0 : 1
                    Layout.rowSpan: processLayout.narrow ? 1 : filler.visible ? 3 : 2
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 10
                    enabled: !!viewModel && viewModel.canEdit
                    opacity: enabled ? 1 : 0.6
                    Card {
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Strong { text: Texts.text("GameTools_Cpu_Priority", "Priority") }
                                Detail { text: Texts.text("GameTools_Cpu_PriorityHelp", "Controls relative scheduling priority when processes compete for CPU time.") }
                                Detail {
                                    objectName: "priorityNeedsRights"
                                    visible: !!viewModel && viewModel.priorityNeedsRights
                                    text: viewModel ? viewModel.raiseRightHowTo : ""
                                }
                            }
                            ComboBox {
                                objectName: "priority"
                                Layout.preferredWidth: viewModel && viewModel.priorityNeedsRights ? 220 : 160
                                Accessible.name: Texts.text("GameTools_Cpu_Priority", "Priority")
                                model: viewModel ? viewModel.priorities : []
                                currentIndex: viewModel ? viewModel.priorityIndex : -1
                                // No process chosen, or one at a priority the list does not offer.
                                displayText: currentIndex >= 0 ? currentText : Texts.text("GameTools_Cpu_Unknown", "—")
                                onActivated: (i) => viewModel.priorityIndex = i
                            }
                        }
                    }
                    Card {
                        objectName: "cores"
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 3
                            Strong { text: Texts.text("GameTools_Cpu_Affinity", "CPU cores") }
                            Detail { text: Texts.text("GameTools_Cpu_CoresHelp", "Choose which logical processors this process can run on. Use a preset or expand a core group to choose manually.") }
                        }
                        Detail {
                            visible: !!viewModel && viewModel.hasTopology
                            text: viewModel ? viewModel.topologyText : ""
                        }
                        InfoBox {
                            Layout.fillWidth: true
                            severity: 2
                            visible: !!viewModel && !viewModel.hasTopology
                            message: viewModel ? viewModel.topologyText : ""
                        }
                        InfoBox {
                            objectName: "multipleGroups"
                            Layout.fillWidth: true
                            visible: !!viewModel && viewModel.hasMultipleGroups
                            message: Texts.text("GameTools_Cpu_MultiGroup", "This device has multiple processor groups, so CPU cores are read-only.")
                        }
                        ComboBox {
                            objectName: "presets"
                            Layout.fillWidth: true
                            visible: !!viewModel && viewModel.hasTopology
                            enabled: !!viewModel && viewModel.canEditAffinity
                            Accessible.name: Texts.text("GameTools_Cpu_Presets", "Core presets")
                            // A menu: the placeholder shows again after each choice, so the
                            // same preset can be chosen twice.
                            displayText: Texts.text("GameTools_Cpu_Presets", "Core presets")
                            textRole: "label"
                            model: viewModel ? viewModel.presets : []
                            onActivated: (i) => {
                                viewModel.applyPreset(model[i].preset)
                                currentIndex = -1
                            }
                        }
                        // One expandable group per core group (collapsed at first), in it one
                        // card per core with a toggle per logical processor. The tiles follow
                        // the editor's mask; a click toggles that processor.
                        ColumnLayout {
                            id: topology
                            objectName: "topology"
                            // Read once a change, not once a tile.
                            readonly property var selected: viewModel ? viewModel.selectedCpus : []
                            Layout.fillWidth: true
                            visible: !!viewModel && viewModel.hasTopology
                            spacing: 6
                            Accessible.name: Texts.text("GameTools_Cpu_Topology", "Logical processors")
                            Repeater {
                                model: viewModel ? viewModel.coreGroups : []
                                delegate: ColumnLayout {
                                    id: group
                                    required property var modelData
                                    property bool expanded: false
                                    objectName: "coreGroup"
                                    Layout.fillWidth: true
                                    spacing: 6
                                    ItemDelegate {
                                        objectName: "coreGroupHeader"
                                        Layout.fillWidth: true
                                        Accessible.name: group.modelData.label
                                        onClicked: group.expanded = !group.expanded
                                        background: Rectangle {
                                            radius: Theme.controlCornerRadius
                                            color: parent.hovered ? Theme.subtleFillHover : Theme.controlFill
                                            border.width: 1
                                            border.color: Theme.controlStroke
                                        }
                                        contentItem: RowLayout {
                                            spacing: 6
                                            Text {
                                                textFormat: Text.PlainText
                                                text: group.modelData.label
                                                color: Theme.textPrimary
                                                font.pixelSize: Theme.bodySize
                                                font.weight: Font.DemiBold
                                            }
                                            Text {
                                                textFormat: Text.PlainText
                                                objectName: "coreGroupCount"
                                                text: "(" + group.modelData.count + ")"
                                                color: Theme.textSecondary
                                                font.pixelSize: Theme.bodySize
                                            }
                                            Item { Layout.fillWidth: true }
                                            Text {
                                                textFormat: Text.PlainText
                                                text: group.expanded ? "\u2303" : "\u2304"
                                                color: Theme.textSecondary
                                                font.pixelSize: Theme.bodySize
                                            }
                                        }
                                    }
                                    Flow {
                                        objectName: "coreRows"
                                        Layout.fillWidth: true
                                        visible: group.expanded
                                        spacing: 6
                                        enabled: !!viewModel && viewModel.canEditAffinity
                                        Repeater {
                                            model: group.modelData.cores
                                            delegate: Rectangle {
                                                id: coreCard
                                                required property var modelData
                                                width: coreColumn.implicitWidth + 16
                                                height: coreColumn.implicitHeight + 16
                                                radius: Theme.controlCornerRadius
                                                color: Theme.controlFill
                                                border.width: 1
                                                border.color: Theme.controlStroke
                                                Column {
                                                    id: coreColumn
                                                    x: 8
                                                    y: 8
                                                    spacing: 4
                                                    Text {
                                                        textFormat: Text.PlainText
                                                        text: coreCard.modelData.label
                                                        color: Theme.textPrimary
                                                        font.pixelSize: Theme.captionSize
                                                    }
                                                    Flow {
                                                        spacing: 4
                                                        width: Math.max(implicitWidth, 0)
                                                        Repeater {
                                                            model: coreCard.modelData.tiles
                                                            delegate: Button {
                                                                required property var modelData
                                                                objectName: "cpuTile"
                                                                checkable: true
                                                                leftPadding: 8
                                                                rightPadding: 8
                                                                topPadding: 4
                                                                bottomPadding: 4
                                                                text: modelData.label
                                                                checked: !!topology.selected[modelData.cpu]
                                                                onClicked: viewModel.toggleCpu(modelData.cpu)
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
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Button {
                            objectName: "apply"
                            text: Texts.text("GameTools_Cpu_Apply", "Apply changes")
                            // Waiting for a process it is a plain button like the two beside it
                            // (the editor fades them all): a faded accent fill under faded light
                            // text did not read.
                            highlighted: enabled
                            onClicked: viewModel.apply()
                        }
                        Button {
                            text: Texts.text("GameTools_Cpu_Restore", "Restore defaults")
                            onClicked: viewModel.restoreDefaults()
                        }
                        Button {
                            objectName: "reloadEditor"
                            text: Texts.text("GameTools_Cpu_RefreshEditor", "Reload process settings")
                            onClicked: viewModel.reloadEditor()
                        }
                    }
                }
                Card {
                    id: rulesCard
                    objectName: "ProcessRules"
                    Layout.row: processLayout.narrow ? 2 : 1
                    Layout.column: 0
                    Layout.preferredWidth: processLayout.narrow ? content.width : (content.width - 12) * 5 / 12
                    enabled: !!viewModel && viewModel.canEdit
                    opacity: enabled ? 1 : 0.6
                    Strong { text: Texts.text("GameTools_Cpu_Rules", "Rules") }
                    CheckBox {
                        id: matchFullPath
                        objectName: "MatchFullPath"
                        checked: true
                        enabled: !!viewModel && viewModel.canMatchPath
                        text: Texts.text("GameTools_Cpu_MatchPath", "Match full executable path")
                    }
                    Button {
                        objectName: "saveRule"
                        text: Texts.text("GameTools_Cpu_SaveRule", "Save as rule")
                        onClicked: viewModel.saveRule(matchFullPath.enabled && matchFullPath.checked, -1)
                    }
                    Detail { text: Texts.text("GameTools_Cpu_Templates", "Rule templates for the selected executable") }
                    Button {
                        objectName: "gameRule"
                        Layout.fillWidth: true
                        text: Texts.text("GameTools_Cpu_GameTemplate", "Add game rule · prefer P-cores / largest L3")
                        onClicked: viewModel.saveRule(matchFullPath.enabled && matchFullPath.checked, 1)
                    }
                    Button {
                        objectName: "backgroundRule"
                        Layout.fillWidth: true
                        text: Texts.text("GameTools_Cpu_BackgroundRuleTemplate", "Add background rule · E-cores")
                        onClicked: viewModel.saveRule(matchFullPath.enabled && matchFullPath.checked, 0)
                    }
                }
                // Takes the editor's extra height beside the picker and the rules card; only
                // while there is some, or its row's spacing would leave a gap below them.
                Item {
                    id: filler
                    visible: !processLayout.narrow && editor.implicitHeight > pickerCard.implicitHeight
                             + processLayout.rowSpacing + rulesCard.implicitHeight
                    Layout.row: 2
                    Layout.column: 0
                    Layout.fillHeight: true
                }
            }
            ColumnLayout {
                objectName: "RulesPage"
                visible: tabs.currentIndex === 1
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                spacing: 8
                Card {
                    CheckBox {
                        objectName: "disableAll"
                        text: Texts.text("GameTools_Cpu_DisableAll", "Disable all rules")
                        enabled: !!viewModel && viewModel.rulesCanChange
                        checked: !!viewModel && viewModel.rulesDisabled
                        onClicked: viewModel.setRulesDisabled(checked)
                    }
                    Detail { text: Texts.text("GameTools_Cpu_RulesApplyNote", "Enabled rules apply to new process starts while Lumora is running.") }
                }
                // A rules file that could not be read: named with the reason, left as it is until
                // the person reads it again or starts a new one.
                Card {
                    objectName: "rulesFileHeld"
                    visible: !!viewModel && viewModel.rulesFileHeld
                    InfoBox {
                        objectName: "rulesFileProblem"
                        Layout.fillWidth: true
                        severity: 2
                        message: viewModel ? viewModel.rulesFileProblem : ""
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Button {
                            objectName: "readRulesFileAgain"
                            text: Texts.text("GameTools_Cpu_ReadRulesFileAgain", "Read it again")
                            enabled: !!viewModel && viewModel.rulesAreEditable
                            onClicked: viewModel.readRulesFileAgain()
                        }
                        Button {
                            objectName: "startNewRulesFile"
                            text: Texts.text("GameTools_Cpu_StartNewRulesFile", "Start a new rules file")
                            enabled: !!viewModel && viewModel.rulesAreEditable
                            onClicked: viewModel.startNewRulesFile()
                        }
                    }
                }
                InfoBox {
                    objectName: "rulesFileKeptAs"
                    Layout.fillWidth: true
                    visible: !!viewModel && viewModel.rulesFileKeptAs !== ""
                    message: Texts.format("GameTools_Cpu_RulesFileKept", [viewModel ? viewModel.rulesFileKeptAs : ""],
                                         "The rules file that could not be read was kept as {0}; new rules go into a new file.")
                }
                InfoBox {
                    Layout.fillWidth: true
                    visible: !viewModel || (viewModel.hasNoRules && !viewModel.rulesFileHeld)
                    message: Texts.text("GameTools_Cpu_NoRules", "Select a process and save its settings or add a template to create a rule.")
                }
                // One card per rule: its path as a link or, without one, its executable's
                // name; its settings in words; and its toggle and remove buttons.
                ListView {
                    objectName: "ruleList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 120
                    spacing: 4
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    enabled: !!viewModel && viewModel.rulesCanChange
                    model: viewModel ? viewModel.rules : null
                        delegate: Card {
                            id: ruleRow
                            required property int index
                            required property string name
                            required property string imagePath
                            required property bool hasImagePath
                            required property string summary
                            required property string toggleLabel
                            // The row's roles, under the name its texts read them by.
                            readonly property var modelData: ruleRow
                            width: ListView.view.width
                            objectName: "ruleRow"
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 12
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 4
                                    Strong {
                                        objectName: "ruleName"
                                        visible: !ruleRow.modelData.hasImagePath
                                        text: ruleRow.modelData.name
                                    }
                                    PathLink {
                                        objectName: "rulePath"
                                        Layout.fillWidth: true
                                        visible: ruleRow.modelData.hasImagePath
                                        path: ruleRow.modelData.imagePath
                                        onClicked: viewModel.openLocation(path)
                                    }
                                    Detail { objectName: "ruleSummary"; text: ruleRow.modelData.summary }
                                }
                                RowLayout {
                                    Layout.alignment: Qt.AlignVCenter
                                    spacing: 6
                                    Button {
                                        text: ruleRow.modelData.toggleLabel
                                        onClicked: viewModel.toggleRule(ruleRow.index)
                                    }
                                    Button {
                                        id: remove
                                        objectName: "removeRule"
                                        text: Texts.text("GameTools_Cpu_RemoveRule", "Remove")
                                        contentItem: Text {
                                            textFormat: Text.PlainText
                                            text: remove.text
                                            font: remove.font
                                            color: Theme.critical
                                            opacity: remove.enabled ? 1 : 0.6
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                        }
                                        onClicked: viewModel.removeRule(ruleRow.index)
                                    }
                                }
                            }
                        }
                }
            }
    }
}
