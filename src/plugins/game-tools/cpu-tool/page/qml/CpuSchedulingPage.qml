// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU scheduling page: this user's processes at the left; at the right the chosen process's
// priority and logical processors with the core presets, apply and restore, and the rules that
// apply to new starts. Every value is a binding to the view model and every button one of its
// commands.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Control {
    id: page
    property var viewModel
    // The process list is taken when the page gets its view model (each time it is shown).
    onViewModelChanged: if (viewModel) viewModel.refresh()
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
        implicitHeight: inner.implicitHeight + heading.implicitHeight + 36
        radius: Theme.overlayCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        border.width: 1
        Text {
            id: heading
            x: 16
            y: 12
            text: parent.title
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
        }
        ColumnLayout {
            id: inner
            x: 16
            y: heading.y + heading.height + 10
            width: parent.width - 32
            spacing: 8
        }
    }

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
            Text {
                objectName: "pageTitle"
                text: qsTr("CPU scheduling")
                color: Theme.textPrimary
                font.pixelSize: Theme.titleSize
                font.weight: Font.DemiBold
            }
            Text {
                text: qsTr("Adjust process priority, CPU cores, and automatic scheduling rules.")
                color: Theme.textSecondary
                font.pixelSize: Theme.bodySize
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Card {
                    title: qsTr("Processes")
                    Layout.preferredWidth: (content.width - 12) * 0.42
                    Layout.alignment: Qt.AlignTop
                    TextField {
                        objectName: "search"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Search by name, path or PID")
                        text: viewModel ? viewModel.search : ""
                        onTextEdited: if (viewModel) viewModel.search = text
                    }
                    ListView {
                        id: list
                        objectName: "processList"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 420
                        clip: true
                        model: viewModel ? viewModel.processes : null
                        delegate: ItemDelegate {
                            required property int index
                            required property string name
                            required property var pid
                            required property string priority
                            required property string affinity
                            required property string status
                            width: list.width
                            highlighted: ListView.isCurrentItem
                            onClicked: {
                                list.currentIndex = index
                                viewModel.selectProcess(index)
                            }
                            contentItem: RowLayout {
                                spacing: 8
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Text {
                                        Layout.fillWidth: true
                                        text: name + "  ·  " + pid
                                        elide: Text.ElideRight
                                        color: Theme.textPrimary
                                        font.pixelSize: Theme.bodySize
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: status.length > 0 ? status : priority + "  ·  " + affinity
                                        elide: Text.ElideRight
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                    }
                                }
                            }
                        }
                        ScrollBar.vertical: ScrollBar {}
                    }
                    Button {
                        text: qsTr("Refresh")
                        onClicked: viewModel.refresh()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 12
                    Card {
                        title: viewModel && viewModel.hasProcess ? viewModel.processName : qsTr("Process")
                        Text {
                            Layout.fillWidth: true
                            text: viewModel ? (viewModel.hasProcess ? viewModel.processPath : viewModel.processStatus) : ""
                            wrapMode: Text.WrapAnywhere
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        Text {
                            visible: !!viewModel && viewModel.hasProcess && viewModel.processStatus.length > 0
                            text: viewModel ? viewModel.processStatus : ""
                            color: Theme.textPrimary
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            enabled: !!viewModel && viewModel.canEdit
                            Text {
                                Layout.fillWidth: true
                                text: qsTr("Priority")
                                color: Theme.textPrimary
                                font.pixelSize: Theme.bodySize
                            }
                            ComboBox {
                                objectName: "priority"
                                Layout.preferredWidth: 200
                                model: viewModel ? viewModel.priorities : []
                                currentIndex: viewModel ? viewModel.priorityIndex : -1
                                onActivated: (i) => viewModel.priorityIndex = i
                            }
                        }
                    }
                    Card {
                        title: qsTr("CPU cores")
                        enabled: !!viewModel && viewModel.canEdit && viewModel.canEditAffinity
                        opacity: enabled ? 1 : 0.6
                        Text {
                            text: viewModel ? viewModel.topologyText : ""
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: viewModel ? viewModel.presets : []
                                delegate: Button {
                                    required property var modelData
                                    text: modelData.label
                                    onClicked: viewModel.applyPreset(modelData.preset)
                                }
                            }
                        }
                        GridLayout {
                            Layout.fillWidth: true
                            columns: Math.max(1, Math.floor(width / 96))
                            rowSpacing: 6
                            columnSpacing: 6
                            Repeater {
                                model: viewModel ? viewModel.cpus : []
                                delegate: Button {
                                    required property var modelData
                                    required property int index
                                    Layout.fillWidth: true
                                    checkable: true
                                    checked: modelData.checked
                                    text: modelData.label + (modelData.performance ? " · P" : "")
                                    onClicked: viewModel.toggleCpu(index)
                                }
                            }
                        }
                    }
                    RowLayout {
                        spacing: 8
                        enabled: !!viewModel && viewModel.canEdit
                        opacity: enabled ? 1 : 0.45
                        Button {
                            objectName: "apply"
                            text: qsTr("Apply changes")
                            highlighted: true
                            onClicked: viewModel.apply()
                        }
                        Button {
                            text: qsTr("Restore defaults")
                            onClicked: viewModel.restoreDefaults()
                        }
                        Button {
                            text: qsTr("Save as rule")
                            onClicked: viewModel.saveRule(false)
                        }
                    }
                    Card {
                        title: qsTr("Rules")
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Enabled rules apply to new process starts while Lumora is running.")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        CheckBox {
                            text: qsTr("Disable all rules")
                            checked: !!viewModel && viewModel.rulesDisabled
                            onClicked: viewModel.setRulesDisabled(checked)
                        }
                        Text {
                            visible: !viewModel || viewModel.rules.length === 0
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: qsTr("Select a process and save its settings or add a template to create a rule.")
                            color: Theme.textSecondary
                        }
                        Repeater {
                            model: viewModel ? viewModel.rules : []
                            delegate: RowLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 0
                                    Text {
                                        text: modelData.name + (modelData.path.length > 0 ? "  ·  " + modelData.path : "")
                                        color: Theme.textPrimary
                                        elide: Text.ElideRight
                                        Layout.fillWidth: true
                                    }
                                    Text {
                                        text: modelData.settings
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                    }
                                }
                                Button {
                                    text: modelData.enabled ? qsTr("Disable") : qsTr("Enable")
                                    onClicked: viewModel.setRuleEnabled(index, !modelData.enabled)
                                }
                                Button {
                                    text: qsTr("Remove")
                                    onClicked: viewModel.removeRule(index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
