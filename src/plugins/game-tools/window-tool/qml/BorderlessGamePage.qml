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

Control {
    id: page
    property var viewModel
    readonly property var controls: viewModel ? viewModel.controls : null
    readonly property bool hasWindow: viewModel ? viewModel.hasSelectedWindow : false
    readonly property color criticalText: Theme.highContrast ? "#FF8A8A" : (Theme.dark ? "#FF99A4" : "#C42B1C")
    Component.onCompleted: Theme.applyPalette(this)

    contentItem: Flickable {
        contentHeight: content.implicitHeight + 2 * Theme.pageMargin
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: Theme.pageMargin
            y: Theme.pageMargin
            width: page.width - 2 * Theme.pageMargin
            spacing: 12

            ToolPageHeader {
                title: Texts.text("L10nGames_BorderlessTitle", "Borderless game window")
                description: Texts.text("L10nGames_BorderlessDescription",
                                        "Capture a game window handle to perform window operations.")
            }
            Rectangle {
                objectName: "unsupportedNote"
                visible: !!viewModel && !viewModel.isSupported
                Layout.fillWidth: true
                implicitHeight: unsupported.implicitHeight + 20
                radius: Theme.controlCornerRadius
                color: Theme.dark ? "#433519" : "#FFF4CE"
                Text {
                    id: unsupported
                    x: 12
                    y: 10
                    width: parent.width - 24
                    wrapMode: Text.WordWrap
                    color: Theme.textPrimary
                    text: viewModel ? viewModel.unsupportedText : ""
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                enabled: !!viewModel && viewModel.isSupported

                ColumnLayout {
                    id: windowActions
                    Layout.preferredWidth: (content.width - 12) / 2
                    Layout.alignment: Qt.AlignTop
                    spacing: 12

                    SectionCard {
                        title: qsTr("Pick a game window")
                        RowLayout {
                            spacing: 12
                            WindowPicker {
                                id: windowPicker
                                objectName: "windowPicker"
                                canPick: !!viewModel && viewModel.isSupported
                                instruction: qsTr("Drag the cross to game window to perform subsequent actions.")
                                onDropped: viewModel.pickWindowUnderPointer()
                                onKeyboardPick: viewModel.pickWindow()
                                onCancelled: viewModel.cancelPick()
                            }
                            Text {
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                color: Theme.textSecondary
                                text: viewModel && viewModel.isPicking
                                      ? qsTr("Click the game window with the left mouse button; Escape cancels.")
                                      : windowPicker.dragging
                                        ? qsTr("Release the button over the game window; Escape cancels.")
                                        : qsTr("Drag the cross to game window to perform subsequent actions.")
                            }
                        }
                        SettingRow {
                            label: qsTr("Captured windows")
                            ComboBox {
                                objectName: "historyList"
                                width: 220
                                model: viewModel ? viewModel.windowList : []
                                textRole: "name"
                                currentIndex: viewModel ? viewModel.selectedIndex : -1
                                displayText: currentIndex < 0 ? qsTr("None yet") : currentText
                                onActivated: (index) => viewModel.selectedIndex = index
                            }
                        }
                    }

                    SectionCard {
                        objectName: "ButtonGroup"
                        title: qsTr("Quick actions")
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            enabled: page.hasWindow
                            Button { text: qsTr("Borderless"); onClicked: viewModel.borderlessWindow() }
                            Button { text: qsTr("Maximize"); onClicked: viewModel.maximizeWindow() }
                            Button { text: qsTr("Restore"); onClicked: viewModel.normalWindow() }
                            Button { text: qsTr("Hide"); onClicked: viewModel.hideWindow() }
                            Button { text: qsTr("Show"); onClicked: viewModel.showWindow() }
                            Button {
                                text: qsTr("End process")
                                palette.buttonText: page.criticalText
                                onClicked: viewModel.killWindow()
                            }
                        }
                    }

                    SectionCard {
                        objectName: "WindowInfoSettings"
                        title: qsTr("Window information")
                        Text {
                            visible: !page.hasWindow
                            color: Theme.textSecondary
                            text: qsTr("No window selected")
                        }
                        GridLayout {
                            visible: page.hasWindow
                            columns: 2
                            columnSpacing: 12
                            rowSpacing: 6
                            Layout.fillWidth: true
                            Text { text: qsTr("Title"); color: Theme.textSecondary }
                            Text { Layout.fillWidth: true; elide: Text.ElideRight; color: Theme.textPrimary; text: viewModel ? viewModel.selectedTitle : "" }
                            Text { text: qsTr("Process"); color: Theme.textSecondary }
                            Text { Layout.fillWidth: true; elide: Text.ElideRight; color: Theme.textPrimary; text: viewModel ? viewModel.selectedName : "" }
                            Text { text: qsTr("Type name"); color: Theme.textSecondary }
                            Text { Layout.fillWidth: true; elide: Text.ElideRight; color: Theme.textPrimary; text: viewModel ? viewModel.selectedClassName : "" }
                            Text { text: qsTr("Program path"); color: Theme.textSecondary }
                            Text {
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
                                Accessible.description: qsTr("Open folder")
                                Keys.onReturnPressed: if (isLink) viewModel.openExecutableLocation()
                                Keys.onSpacePressed: if (isLink) viewModel.openExecutableLocation()
                                ToolTip.visible: isLink && pathLink.containsMouse
                                ToolTip.text: qsTr("Open folder")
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
                            text: qsTr("Copy")
                            onClicked: viewModel.copyGameInfo()
                        }
                    }

                    SectionCard {
                        objectName: "MonitorSettings"
                        title: qsTr("Monitor")
                        SettingRow {
                            label: qsTr("Target monitor")
                            RowLayout {
                                ComboBox {
                                    width: 200
                                    implicitWidth: 200
                                    enabled: page.hasWindow
                                    model: viewModel ? viewModel.monitors : []
                                    currentIndex: page.controls ? page.controls.monitor : -1
                                    onActivated: (index) => page.controls.monitor = index
                                }
                                Button { text: qsTr("Refresh monitors"); onClicked: viewModel.refreshMonitors() }
                            }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            enabled: page.hasWindow
                            Button { text: qsTr("Center on monitor"); onClicked: viewModel.centerWindow() }
                            Button { text: qsTr("Move to monitor"); onClicked: viewModel.moveToMonitor() }
                            Button { text: qsTr("Fit to monitor"); onClicked: viewModel.fitMonitor() }
                        }
                        GridLayout {
                            columns: 4
                            columnSpacing: 8
                            enabled: page.hasWindow
                            Text { text: "X"; color: Theme.textSecondary }
                            SpinBox { from: -65535; to: 65535; editable: true; value: page.controls && page.controls.x !== undefined ? page.controls.x : 0; onValueModified: page.controls.x = value }
                            Text { text: "Y"; color: Theme.textSecondary }
                            SpinBox { from: -65535; to: 65535; editable: true; value: page.controls && page.controls.y !== undefined ? page.controls.y : 0; onValueModified: page.controls.y = value }
                            Text { text: qsTr("Width"); color: Theme.textSecondary }
                            SpinBox { from: 1; to: 65535; editable: true; value: page.controls && page.controls.width !== undefined ? page.controls.width : 1; onValueModified: page.controls.width = value }
                            Text { text: qsTr("Height"); color: Theme.textSecondary }
                            SpinBox { from: 1; to: 65535; editable: true; value: page.controls && page.controls.height !== undefined ? page.controls.height : 1; onValueModified: page.controls.height = value }
                        }
                        Button {
                            Layout.alignment: Qt.AlignRight
                            enabled: page.hasWindow
                            text: qsTr("Apply position and size")
                            onClicked: viewModel.setBounds()
                        }
                    }
                }

                ColumnLayout {
                    id: windowOptions
                    Layout.preferredWidth: (content.width - 12) / 2
                    Layout.alignment: Qt.AlignTop
                    spacing: 12

                    SectionCard {
                        objectName: "WindowControlSettings"
                        title: qsTr("Window controls")
                        SettingRow {
                            label: qsTr("Always on top")
                            Switch {
                                enabled: page.controls ? !page.controls.wallpaperAttached : false
                                checked: page.controls ? page.controls.topmost : false
                                onToggled: page.controls.topmost = checked
                            }
                        }
                        SettingRow {
                            label: qsTr("Click through")
                            Switch {
                                enabled: page.hasWindow
                                checked: page.controls ? page.controls.clickThrough : false
                                onToggled: page.controls.clickThrough = checked
                            }
                        }
                        SettingRow {
                            label: Texts.text("GameTools_Win_ConfineCursor", "Confine cursor while focused")
                            Switch {
                                objectName: "confineCursor"
                                Accessible.name: Texts.text("GameTools_Win_ConfineCursor", "Confine cursor while focused")
                                enabled: page.controls ? !page.controls.wallpaperAttached : false
                                checked: page.controls ? page.controls.confineCursor : false
                                onToggled: page.controls.confineCursor = checked
                            }
                        }
                        SettingRow {
                            label: qsTr("Opacity")
                            RowLayout {
                                Slider {
                                    Accessible.name: qsTr("Opacity")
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
                                    Layout.minimumWidth: 35
                                    horizontalAlignment: Text.AlignRight
                                    color: Theme.textPrimary
                                    text: (page.controls ? Math.round(page.controls.opacity) : 100) + "%"
                                }
                            }
                        }
                        SettingRow {
                            label: qsTr("Mute process when unfocused")
                            Switch {
                                enabled: page.hasWindow
                                checked: page.controls ? page.controls.muteInBackground : false
                                onToggled: page.controls.muteInBackground = checked
                            }
                        }
                        SettingRow {
                            label: qsTr("Background process priority")
                            ComboBox {
                                implicitWidth: 184
                                enabled: page.hasWindow && !!viewModel && viewModel.canLowerPriority
                                model: viewModel ? viewModel.priorities : []
                                currentIndex: page.controls ? page.controls.priority : 0
                                onActivated: (index) => page.controls.priority = index
                            }
                        }
                        Text {
                            visible: !!viewModel && !viewModel.canLowerPriority
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            text: qsTr("Lowering the priority is not offered: raising it back would need privileges this account does not have.")
                        }
                    }

                    SectionCard {
                        objectName: "WallpaperSettings"
                        title: qsTr("Keep below other windows")
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            text: qsTr("On X11 the window cannot join the desktop wallpaper, and input on the desktop is not passed on to it: it is sized to the monitor and kept below every other window instead.")
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Button {
                                visible: !(page.controls && page.controls.wallpaperPaused)
                                enabled: page.hasWindow
                                text: qsTr("Keep below")
                                onClicked: viewModel.toWallpaperWindow()
                            }
                            Button {
                                visible: page.controls ? page.controls.wallpaperAttached : false
                                enabled: page.hasWindow
                                text: qsTr("Temporarily lift")
                                onClicked: viewModel.pauseWallpaper()
                            }
                            Button {
                                visible: page.controls ? page.controls.wallpaperPaused : false
                                enabled: page.hasWindow
                                text: qsTr("Keep below again")
                                onClicked: viewModel.toWallpaperWindow()
                            }
                            Button {
                                text: qsTr("Restore all kept-below windows")
                                onClicked: viewModel.resetWallpaper()
                            }
                        }
                    }

                    SectionCard {
                        objectName: "WindowRuleSettings"
                        title: qsTr("Process rules")
                        SettingRow {
                            label: qsTr("Auto-apply when the process window appears")
                            Switch {
                                enabled: page.hasWindow
                                checked: page.controls ? page.controls.autoApply : false
                                onToggled: page.controls.autoApply = checked
                            }
                        }
                        Button {
                            Layout.alignment: Qt.AlignRight
                            enabled: page.hasWindow
                            text: qsTr("Save settings for this process")
                            onClicked: viewModel.saveRule()
                        }
                        SettingRow {
                            label: qsTr("Process rules")
                            ComboBox {
                                objectName: "ruleList"
                                implicitWidth: 240
                                model: viewModel ? viewModel.windowRules : []
                                currentIndex: viewModel ? viewModel.selectedRule : -1
                                onActivated: (index) => viewModel.selectedRule = index
                            }
                        }
                        Flow {
                            Layout.alignment: Qt.AlignRight
                            spacing: 8
                            enabled: viewModel ? viewModel.hasSelectedRule : false
                            Button { text: qsTr("Toggle auto-apply"); onClicked: viewModel.toggleRule() }
                            Button {
                                text: qsTr("Remove rule")
                                palette.buttonText: page.criticalText
                                onClicked: viewModel.removeRule()
                            }
                        }
                    }
                }
            }
        }
    }
}
