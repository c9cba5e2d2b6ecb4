// SPDX-License-Identifier: GPL-3.0-or-later
// The game window page: pick a game window with the crosshair or from the history, read and copy
// its details, apply the quick actions, place it on a monitor, set its window controls, keep it
// below other windows (the wallpaper layer of X11) and keep per-process rules. Every value is a
// binding to the view model and every button runs one of its commands.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header

PageBase {
    id: page
    property var viewModel
    readonly property var controls: viewModel ? viewModel.controls : null
    readonly property bool hasWindow: viewModel ? viewModel.hasSelectedWindow : false
    readonly property color criticalText: Theme.highContrast ? "#FF8A8A" : (Theme.dark ? "#FF99A4" : "#C42B1C")
    Component.onCompleted: Theme.applyPalette(this)

    title: Texts.text("L10nGames_BorderlessTitle", "Borderless game window")
    subtitle: GameToolsHeader.author.length > 0 ? Texts.format("Plugin_Author", [GameToolsHeader.author], "Author: {0}") : ""
    description: Texts.text("L10nGames_BorderlessDescription",
                            "Capture a game window handle to perform window operations.")
    previewImage: "qrc:/Lumora/GameTools/WindowTool/assets/BorderlessWindow.png"
    // The header's history toggle opens the pane of the windows picked before; it follows the
    // pane when the pane closes by other means.
    actionContent: Component {
        ToolPageHeader {
            Button {
                id: historyToggle
                objectName: "historyToggle"
                implicitWidth: 36
                implicitHeight: 36
                flat: true
                checkable: true
                checked: page.isPaneOpen
                onToggled: page.isPaneOpen = checked
                Accessible.name: Texts.text("L10nGames_ViewWindowHistory", "View captured window history")
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: Accessible.name
                background: Rectangle {
                    radius: Theme.controlCornerRadius
                    color: historyToggle.checked ? Theme.subtleFillPressed
                                                 : historyToggle.hovered ? Theme.subtleFillHover : "transparent"
                }
                // A clock: a ring and its two hands.
                Icon {
                    anchors.centerIn: parent
                    width: 20
                    height: 20
                    geometry: "M12 2.5 A9.5 9.5 0 1 0 12.001 2.5 Z M12 4.5 A7.5 7.5 0 1 0 12.001 4.5 Z M11 7 L13 7 L13 11.4 L16 14.4 L14.6 15.8 L11 12.2 Z"
                    color: Theme.textPrimary
                }
            }
        }
    }
    paneContent: Component {
        ColumnLayout {
            objectName: "historyPane"
            spacing: 12
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.margins: 16
                Layout.bottomMargin: 0
                text: Texts.text("L10nGames_History", "History")
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: !viewModel || viewModel.windowList.length === 0
                wrapMode: Text.WordWrap
                color: Theme.textSecondary
                text: Texts.text("GameTools_Win_NoneYet", "None yet")
            }
            ListView {
                id: historyList
                objectName: "historyList"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.preferredHeight: Math.min(contentHeight, 500)
                clip: true
                model: viewModel ? viewModel.windowList : []
                currentIndex: viewModel ? viewModel.selectedIndex : -1
                boundsBehavior: Flickable.StopAtBounds
                delegate: ItemDelegate {
                    id: historyEntry
                    required property var modelData
                    required property int index
                    objectName: "historyEntry"
                    width: ListView.view.width
                    highlighted: ListView.isCurrentItem
                    onClicked: viewModel.selectedIndex = index
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: historyEntry.highlighted ? Theme.subtleFillPressed
                                                        : historyEntry.hovered ? Theme.subtleFillHover : "transparent"
                    }
                    contentItem: ColumnLayout {
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: historyEntry.modelData.name
                            elide: Text.ElideRight
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: historyEntry.modelData.title
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: content
        width: parent.width
        spacing: 12
        // A narrow page puts the window's options below its actions: side by side their rows
        // would have too little room to be read.
        readonly property bool narrow: width < 640

        Rectangle {
            objectName: "unsupportedNote"
            visible: !!viewModel && !viewModel.isSupported
            Layout.fillWidth: true
            implicitHeight: unsupported.implicitHeight + 20
            radius: Theme.controlCornerRadius
            color: Theme.dark ? "#433519" : "#FFF4CE"
            Text {
                id: unsupported
                textFormat: Text.PlainText
                x: 12
                y: 10
                width: parent.width - 24
                wrapMode: Text.WordWrap
                color: Theme.textPrimary
                text: viewModel ? viewModel.unsupportedText : ""
            }
        }

        // What the last session left and could not be put back: named, with what happens next.
        Repeater {
            model: viewModel ? viewModel.recoveryProblems : []
            delegate: InfoBox {
                required property string modelData
                objectName: "recoveryProblem"
                Layout.fillWidth: true
                severity: 2
                message: modelData
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: content.narrow ? 1 : 2
            columnSpacing: 12
            rowSpacing: 12
            enabled: !!viewModel && viewModel.isSupported

            ColumnLayout {
                id: windowActions
                Layout.preferredWidth: content.narrow ? content.width : (content.width - 12) / 2
                Layout.alignment: Qt.AlignTop
                spacing: 12

                SectionCard {
                    title: Texts.text("GameTools_Cpu_PickWindow", "Pick a game window")
                    RowLayout {
                        spacing: 12
                        WindowPicker {
                            id: windowPicker
                            objectName: "windowPicker"
                            canPick: !!viewModel && viewModel.isSupported
                            instruction: Texts.text("GameRelated_Borderless_MoveMouseTip", "Drag the cross to game window to perform subsequent actions.")
                            onDropped: viewModel.pickWindowUnderPointer()
                            onKeyboardPick: viewModel.pickWindow()
                            onCancelled: viewModel.cancelPick()
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: Theme.textSecondary
                            text: viewModel && viewModel.isPicking
                                  ? Texts.text("GameTools_Win_PickClickTip", "Click the game window with the left mouse button; Escape cancels.")
                                  : windowPicker.dragging
                                    ? Texts.text("GameTools_Win_PickReleaseTip", "Release the button over the game window; Escape cancels.")
                                    : Texts.text("GameRelated_Borderless_MoveMouseTip", "Drag the cross to game window to perform subsequent actions.")
                        }
                    }
                }

                SectionCard {
                    objectName: "ButtonGroup"
                    title: Texts.text("GameList_QuickActions", "Quick actions")
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        enabled: page.hasWindow
                        Button { text: Texts.text("GameTools_Win_Borderless", "Borderless"); onClicked: viewModel.borderlessWindow() }
                        Button { text: Texts.text("Maximize", "Maximize"); onClicked: viewModel.maximizeWindow() }
                        Button { text: Texts.text("Restore", "Restore"); onClicked: viewModel.normalWindow() }
                        Button { text: Texts.text("GameRelated_Borderless_Hide", "Hide"); onClicked: viewModel.hideWindow() }
                        Button { text: Texts.text("GameRelated_Borderless_Show", "Show"); onClicked: viewModel.showWindow() }
                        Button {
                            text: Texts.text("GameTools_Win_EndProcess", "End process")
                            palette.buttonText: page.criticalText
                            onClicked: viewModel.killWindow()
                        }
                    }
                }

                SectionCard {
                    objectName: "WindowInfoSettings"
                    title: Texts.text("L10nGames_WindowInfo", "Window information")
                    Text {
                        textFormat: Text.PlainText
                        visible: !page.hasWindow
                        color: Theme.textSecondary
                        text: Texts.text("GameTools_Win_NoWindow", "No window selected")
                    }
                    GridLayout {
                        visible: page.hasWindow
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 6
                        Layout.fillWidth: true
                        Text { textFormat: Text.PlainText; text: Texts.text("GameRelated_Borderless_Title", "Title"); color: Theme.textSecondary }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight; color: Theme.textPrimary; text: viewModel ? viewModel.selectedTitle : "" }
                        Text { textFormat: Text.PlainText; text: Texts.text("GameTools_Cpu_Process", "Process"); color: Theme.textSecondary }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight; color: Theme.textPrimary; text: viewModel ? viewModel.selectedName : "" }
                        Text { textFormat: Text.PlainText; text: Texts.text("GameRelated_Borderless_ClassName", "Type name"); color: Theme.textSecondary }
                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; elide: Text.ElideRight; color: Theme.textPrimary; text: viewModel ? viewModel.selectedClassName : "" }
                        Text { textFormat: Text.PlainText; text: Texts.text("GameRelated_Borderless_Path", "Program path"); color: Theme.textSecondary }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "ExecutablePathLink"
                            readonly property bool isLink: !!viewModel && viewModel.hasExecutablePath
                            Layout.fillWidth: true
                            elide: Text.ElideMiddle
                            color: isLink ? Theme.accent : Theme.textPrimary
                            font.underline: isLink && (pathLink.containsMouse || activeFocus)
                            text: isLink ? viewModel.selectedPath : "\u2014"
                            activeFocusOnTab: isLink
                            Accessible.role: Accessible.Link
                            Accessible.name: text
                            Accessible.description: Texts.text("GameList_Saves_OpenFolder", "Open folder")
                            Keys.onReturnPressed: if (isLink) viewModel.openExecutableLocation()
                            Keys.onSpacePressed: if (isLink) viewModel.openExecutableLocation()
                            ToolTip.visible: isLink && pathLink.containsMouse
                            ToolTip.text: Texts.text("GameList_Saves_OpenFolder", "Open folder")
                            ToolTip.delay: 500
                            MouseArea {
                                id: pathLink
                                anchors.fill: parent
                                enabled: parent.isLink
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: viewModel.openExecutableLocation()
                            }
                        }
                    }
                    Button {
                        Layout.alignment: Qt.AlignRight
                        enabled: page.hasWindow
                        text: Texts.text("Copy", "Copy")
                        onClicked: viewModel.copyGameInfo()
                    }
                }

                SectionCard {
                    objectName: "MonitorSettings"
                    title: Texts.text("GameTools_Win_Monitor", "Monitor")
                    // The label above its choice: beside a monitor's name and the refresh button it
                    // would be cut on a half-width column.
                    Text {
                        textFormat: Text.PlainText
                        objectName: "targetMonitorLabel"
                        Layout.fillWidth: true
                        text: Texts.text("GameTools_Win_TargetMonitor", "Target monitor")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.bodySize
                        wrapMode: Text.WordWrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        ComboBox {
                            id: monitorCombo
                            Layout.fillWidth: true
                            Layout.minimumWidth: 120
                            enabled: page.hasWindow
                            model: viewModel ? viewModel.monitors : []
                            // Names from outside as written (the standard delegate would read them as markup).
                            delegate: ItemDelegate {
                                id: choice
                                required property var modelData
                                required property int index
                                width: ListView.view ? ListView.view.width : implicitWidth
                                highlighted: monitorCombo.highlightedIndex === index
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    text: choice.modelData
                                    font: choice.font
                                    color: Theme.textPrimary
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                            currentIndex: page.controls ? page.controls.monitor : -1
                            onActivated: (index) => page.controls.monitor = index
                        }
                        Button { text: Texts.text("GameTools_Win_RefreshMonitors", "Refresh monitors"); onClicked: viewModel.refreshMonitors() }
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        enabled: page.hasWindow
                        Button { text: Texts.text("GameTools_Win_CenterOnMonitor", "Center on monitor"); onClicked: viewModel.centerWindow() }
                        Button { text: Texts.text("GameTools_Win_MoveToTargetMonitor", "Move to monitor"); onClicked: viewModel.moveToMonitor() }
                        Button { text: Texts.text("GameTools_Win_FitToMonitor", "Fit to monitor"); onClicked: viewModel.fitMonitor() }
                    }
                    GridLayout {
                        columns: 4
                        columnSpacing: 8
                        enabled: page.hasWindow
                        Text { textFormat: Text.PlainText; text: "X"; color: Theme.textSecondary }
                        NumericUpDown { from: -65535; to: 65535; editable: true; value: page.controls && page.controls.x !== undefined ? page.controls.x : 0; onValueModified: page.controls.x = value }
                        Text { textFormat: Text.PlainText; text: "Y"; color: Theme.textSecondary }
                        NumericUpDown { from: -65535; to: 65535; editable: true; value: page.controls && page.controls.y !== undefined ? page.controls.y : 0; onValueModified: page.controls.y = value }
                        Text { textFormat: Text.PlainText; text: Texts.text("GameTools_Win_WidthLabel", "Width"); color: Theme.textSecondary }
                        NumericUpDown { from: 1; to: 65535; editable: true; value: page.controls && page.controls.width !== undefined ? page.controls.width : 1; onValueModified: page.controls.width = value }
                        Text { textFormat: Text.PlainText; text: Texts.text("GameTools_Win_HeightLabel", "Height"); color: Theme.textSecondary }
                        NumericUpDown { from: 1; to: 65535; editable: true; value: page.controls && page.controls.height !== undefined ? page.controls.height : 1; onValueModified: page.controls.height = value }
                    }
                    Button {
                        Layout.alignment: Qt.AlignRight
                        enabled: page.hasWindow
                        text: Texts.text("GameTools_Win_SetBounds", "Apply position and size")
                        onClicked: viewModel.setBounds()
                    }
                }
            }

            ColumnLayout {
                id: windowOptions
                Layout.preferredWidth: content.narrow ? content.width : (content.width - 12) / 2
                Layout.alignment: Qt.AlignTop
                spacing: 12

                SectionCard {
                    objectName: "WindowControlSettings"
                    title: Texts.text("GameTools_Win_Advanced", "Window controls")
                    SettingRow {
                        label: Texts.text("GameTools_Win_Topmost", "Always on top")
                        ToggleSwitch {
                            styleClass: "OnlySwitch"
                            enabled: page.controls ? !page.controls.wallpaperAttached : false
                            checked: page.controls ? page.controls.topmost : false
                            onToggleRequested: page.controls.topmost = !checked
                        }
                    }
                    SettingRow {
                        label: Texts.text("GameTools_Win_ClickThrough", "Click through")
                        ToggleSwitch {
                            styleClass: "OnlySwitch"
                            enabled: page.hasWindow
                            checked: page.controls ? page.controls.clickThrough : false
                            onToggleRequested: page.controls.clickThrough = !checked
                        }
                    }
                    SettingRow {
                        label: Texts.text("GameTools_Win_ConfineCursor", "Confine cursor while focused")
                        ToggleSwitch {
                            styleClass: "OnlySwitch"
                            objectName: "confineCursor"
                            Accessible.name: Texts.text("GameTools_Win_ConfineCursor", "Confine cursor while focused")
                            enabled: page.controls ? !page.controls.wallpaperAttached : false
                            checked: page.controls ? page.controls.confineCursor : false
                            onToggleRequested: page.controls.confineCursor = !checked
                        }
                    }
                    SettingRow {
                        label: Texts.text("GameTools_Win_Opacity", "Opacity")
                        RowLayout {
                            Slider {
                                Accessible.name: Texts.text("GameTools_Win_Opacity", "Opacity")
                                implicitWidth: 120
                                from: 20
                                to: 100
                                stepSize: 1
                                snapMode: Slider.SnapAlways
                                enabled: page.hasWindow
                                value: page.controls ? page.controls.opacity : 100
                                onMoved: page.controls.opacity = value
                            }
                            Text {
                                textFormat: Text.PlainText
                                Layout.minimumWidth: 35
                                horizontalAlignment: Text.AlignRight
                                color: Theme.textPrimary
                                text: (page.controls ? Math.round(page.controls.opacity) : 100) + "%"
                            }
                        }
                    }
                    SettingRow {
                        label: Texts.text("GameTools_Win_MuteInBackground", "Mute process when unfocused")
                        ToggleSwitch {
                            styleClass: "OnlySwitch"
                            enabled: page.hasWindow
                            checked: page.controls ? page.controls.muteInBackground : false
                            onToggleRequested: page.controls.muteInBackground = !checked
                        }
                    }
                    // The label above its choice, which takes the section's width: its choices'
                    // names are long, and beside the label they were cut.
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: Texts.text("GameTools_Win_BackgroundPriority", "Background process priority")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.bodySize
                        wrapMode: Text.WordWrap
                    }
                    ComboBox {
                        objectName: "backgroundPriority"
                        Layout.fillWidth: true
                        enabled: page.hasWindow && !!viewModel && viewModel.canLowerPriority
                        model: viewModel ? viewModel.priorities : []
                        currentIndex: page.controls ? page.controls.priority : 0
                        onActivated: (index) => page.controls.priority = index
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: !!viewModel && !viewModel.canLowerPriority
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        text: Texts.text("GameTools_Win_NoLowerPriority", "Lowering the priority is not offered: raising it back would need privileges this account does not have.")
                    }
                }

                SectionCard {
                    objectName: "WallpaperSettings"
                    title: Texts.text("GameTools_Win_KeepBelowTitle", "Keep below other windows")
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        text: Texts.text("GameTools_Win_KeepBelowNote", "On X11 the window cannot join the desktop wallpaper, and input on the desktop is not passed on to it: it is sized to the monitor and kept below every other window instead.")
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Button {
                            visible: !(page.controls && page.controls.wallpaperPaused)
                            enabled: page.hasWindow
                            text: Texts.text("GameTools_Win_KeepBelow", "Keep below")
                            onClicked: viewModel.toWallpaperWindow()
                        }
                        Button {
                            visible: page.controls ? page.controls.wallpaperAttached : false
                            enabled: page.hasWindow
                            text: Texts.text("GameTools_Win_Lift", "Temporarily lift")
                            onClicked: viewModel.pauseWallpaper()
                        }
                        Button {
                            visible: page.controls ? page.controls.wallpaperPaused : false
                            enabled: page.hasWindow
                            text: Texts.text("GameTools_Win_KeepBelowAgain", "Keep below again")
                            onClicked: viewModel.toWallpaperWindow()
                        }
                        Button {
                            text: Texts.text("GameTools_Win_RestoreAllBelow", "Restore all kept-below windows")
                            onClicked: viewModel.resetWallpaper()
                        }
                    }
                }

                SectionCard {
                    objectName: "WindowRuleSettings"
                    title: Texts.text("GameTools_Win_Rules", "Process rules")
                    // A rules file another program left unreadable: named, with what the person
                    // can do; nothing is written over it meanwhile.
                    InfoBox {
                        objectName: "rulesFileProblem"
                        Layout.fillWidth: true
                        visible: !!viewModel && viewModel.rulesFileHeld
                        severity: 2
                        message: viewModel ? viewModel.rulesFileProblem : ""
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        visible: !!viewModel && viewModel.rulesFileHeld
                        Button {
                            objectName: "readRulesFileAgain"
                            text: Texts.text("GameTools_Cpu_ReadRulesFileAgain", "Read it again")
                            onClicked: viewModel.readRulesFileAgain()
                        }
                        Button {
                            objectName: "startNewRulesFile"
                            text: Texts.text("GameTools_Cpu_StartNewRulesFile", "Start a new rules file")
                            onClicked: viewModel.startNewRulesFile()
                        }
                    }
                    InfoBox {
                        objectName: "rulesFileKeptAs"
                        Layout.fillWidth: true
                        visible: !!viewModel && viewModel.rulesFileKeptAs !== ""
                        message: Texts.format("GameTools_Cpu_RulesFileKept", [viewModel ? viewModel.rulesFileKeptAs : ""],
                                             "The rules file that could not be read was kept as {0}; new rules go into a new file.")
                    }
                    SettingRow {
                        label: Texts.text("GameTools_Win_AutoApply", "Auto-apply when the process window appears")
                        ToggleSwitch {
                            styleClass: "OnlySwitch"
                            enabled: page.hasWindow
                            checked: page.controls ? page.controls.autoApply : false
                            onToggleRequested: page.controls.autoApply = !checked
                        }
                    }
                    Button {
                        Layout.alignment: Qt.AlignRight
                        enabled: page.hasWindow
                        text: Texts.text("GameTools_Win_SaveRule", "Save settings for this process")
                        onClicked: viewModel.saveRule()
                    }
                    SettingRow {
                        label: Texts.text("GameTools_Win_Rules", "Process rules")
                        ComboBox {
                            id: ruleCombo
                            objectName: "ruleList"
                            implicitWidth: 240
                            model: viewModel ? viewModel.windowRules : []
                            // Names from outside as written (the standard delegate would read them as markup).
                            delegate: ItemDelegate {
                                id: choice
                                required property var modelData
                                required property int index
                                width: ListView.view ? ListView.view.width : implicitWidth
                                highlighted: ruleCombo.highlightedIndex === index
                                contentItem: Text {
                                    textFormat: Text.PlainText
                                    text: choice.modelData
                                    font: choice.font
                                    color: Theme.textPrimary
                                    elide: Text.ElideRight
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                            currentIndex: viewModel ? viewModel.selectedRule : -1
                            onActivated: (index) => viewModel.selectedRule = index
                        }
                    }
                    Flow {
                        Layout.alignment: Qt.AlignRight
                        spacing: 8
                        enabled: viewModel ? viewModel.hasSelectedRule : false
                        Button { text: Texts.text("GameTools_Win_ToggleRule", "Toggle auto-apply"); onClicked: viewModel.toggleRule() }
                        Button {
                            text: Texts.text("GameTools_Win_RemoveRule", "Remove rule")
                            palette.buttonText: page.criticalText
                            onClicked: viewModel.removeRule()
                        }
                    }
                }
            }
        }
    }
}
