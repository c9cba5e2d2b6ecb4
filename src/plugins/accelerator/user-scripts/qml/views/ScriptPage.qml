// SPDX-License-Identifier: GPL-3.0-or-later
// The page of the installed user scripts on the shared page template: the header with its
// actions (add, check for updates, the settings pane, a menu of the rest), the settings pane at
// the side, a toolbar card (the script switch, counts, the injection scope, search and filter
// tabs), the update, scope and restart banners, the last check, one card per script and the cards
// for an empty list and for a filter that matches nothing. It also hosts the add-and-inspect
// dialog over itself while `page.inspector` is set. `page` is the script list adapter and
// `settings` the settings pane's; every value comes from them.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ScriptPalette {
    id: root
    required property var page
    required property var settings
    property string pluginAuthor: ""
    property string pluginVersion: ""
    // Header labels are hidden in a narrow window, leaving icon buttons with tooltips.
    readonly property bool compact: (Window.window ? Window.window.width : width) <= 760
    property alias isPaneOpen: base.isPaneOpen
    background: Rectangle { color: Theme.windowBackground }

    // While a dialog of the page is open, the top of its footer (its buttons) is where the
    // window's toasts stop.
    component ToastFloor: Binding {
        required property Item footer
        required property Item frame
        required property bool open
        target: footer.Window.window
        property: "toastFloor"
        when: open && footer.Window.window !== null
        value: {
            // Read again whenever the dialog moves or changes size.
            frame.x; frame.y; frame.width; frame.height
            return footer.mapToItem(null, 0, 0).y
        }
    }

    contentItem: PageBase {
        id: base
        title: root.page.text("ScriptConfig")
        subtitle: root.pluginAuthor.length > 0 ? root.page.text("Plugin_Author").replace("{0}", root.pluginAuthor) : ""
        description: root.page.text("L10nAccel_076")
        previewIcon: "code"
        openPaneLength: 380
        paneContent: Component { ScriptSettingsPane { settings: root.settings } }

        actionContent: Component {
            RowLayout {
                spacing: 4
                ScriptButton {
                    objectName: "addScript"
                    accent: true
                    iconKey: "add"
                    text: root.page.text("Script_AddScript")
                    showLabel: !root.compact
                    tip: text
                    leftPadding: 10
                    rightPadding: 10
                    onClicked: root.page.addScript()
                }
                ScriptButton {
                    objectName: "checkUpdates"
                    transparent: true
                    enabled: !root.page.isCheckingUpdates
                    iconKey: root.page.isCheckingUpdates ? "" : "refresh"
                    text: root.page.text("Script_CheckUpdates")
                    showLabel: !root.compact
                    tip: text
                    onClicked: root.page.checkAllUpdates()
                    BusyIndicator {
                        x: 8
                        anchors.verticalCenter: parent.verticalCenter
                        width: 15
                        height: 15
                        running: root.page.isCheckingUpdates
                        visible: running
                    }
                }
                Rectangle {
                    Layout.leftMargin: 4
                    Layout.rightMargin: 4
                    implicitWidth: 1
                    implicitHeight: 18
                    color: Theme.controlStroke
                }
                ScriptButton {
                    objectName: "settingsToggle"
                    transparent: !base.isPaneOpen
                    iconKey: "settings"
                    text: root.page.text("Script_Settings")
                    showLabel: !root.compact
                    tip: text
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: base.isPaneOpen ? Theme.subtleFillPressed : "transparent"
                        border.width: base.isPaneOpen ? 1 : 0
                        border.color: Theme.accent
                    }
                    onClicked: base.isPaneOpen = !base.isPaneOpen
                }
                ScriptButton {
                    id: more
                    objectName: "scriptMore"
                    transparent: true
                    iconKey: "more"
                    iconSize: 20
                    onClicked: moreMenu.popup(more, more.width - moreMenu.width, more.height)
                    ScriptMenu {
                        id: moreMenu
                        ScriptMenuItem { text: root.page.text("Refresh"); onTriggered: root.page.refreshAll() }
                        ScriptMenuItem { text: root.page.text("Script_OpenDirectory"); onTriggered: root.settings.openScriptsDirectory() }
                        MenuSeparator {}
                        ScriptMenuItem { text: root.page.text("ScriptStore"); onTriggered: root.page.openScriptStore() }
                        // The core script that privileged scripts need: its rules are shown before it is installed.
                        ScriptMenuItem {
                            objectName: "installCoreScript"
                            text: root.page.text("Script_Source_Basics")
                            enabled: !root.page.hasCoreScript
                            onTriggered: root.page.installCoreScript()
                        }
                        ScriptMenuItem { text: "ScriptCat (scriptcat.org)"; onTriggered: root.settings.openScriptCat() }
                        ScriptMenuItem { text: "Greasy Fork (greasyfork.org)"; onTriggered: root.settings.openGreasyFork() }
                        MenuSeparator {}
                        ScriptMenuItem {
                            // "Version Number: 1.0.0": a space after a Latin colon (a full-width one needs none).
                            readonly property string label: root.page.text("Plugin_Version")
                            text: label + (label.endsWith(":") ? " " : "") + root.pluginVersion
                            enabled: false
                        }
                    }
                }
            }
        }

        ColumnLayout {
            id: column
            // Beside an open pane, where the rest leaves room for the cards, they keep left of it:
            // nothing reads half under the pane's edge.
            readonly property real besidePane: parent.width - (base.openPaneLength - 20) - 12
            readonly property bool heldBesidePane: base.isPaneOpen && besidePane >= 300
            width: Math.min(heldBesidePane ? besidePane : parent.width, 1160)
            x: heldBesidePane ? 0 : (parent.width - width) / 2
            spacing: 8

            // The toolbar card.
            ScriptCard {
                id: toolbar
                objectName: "scriptToolbar"
                Layout.fillWidth: true
                padding: 12
                implicitHeight: toolbarColumn.implicitHeight + 16
                // The filter tabs go below the search box where, beside them, the box could not
                // show its whole placeholder.
                readonly property bool narrow: innerWidth < searchBox.placeholderWithGap + 10 + filterTabs.implicitWidth
                ColumnLayout {
                    id: toolbarColumn
                    width: parent.width
                    y: -4
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Flow {
                            Layout.fillWidth: true
                            spacing: 10
                            RowLayout {
                                spacing: 8
                                ToggleSwitch {
                                    objectName: "scriptSwitch"
                                    checked: root.settings.isEnableScript
                                    onToggleRequested: root.settings.isEnableScript = !root.settings.isEnableScript
                                }
                                Label { textFormat: Text.PlainText; text: root.page.text("CommunityFix_EnableScriptService"); color: Theme.textPrimary }
                            }
                            Label {
                                textFormat: Text.PlainText
                                visible: root.page.hasAnyScripts
                                height: 30
                                verticalAlignment: Text.AlignVCenter
                                text: root.page.totalCountText + " \u00B7 " + root.page.enabledCountText
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                            }
                        }
                        ScriptButton {
                            objectName: "scopeButton"
                            transparent: true
                            iconKey: "filter"
                            iconSize: 13
                            text: root.settings.scopeSummary
                            tip: root.page.text("Script_Settings_ScopeHint")
                            onClicked: base.isPaneOpen = !base.isPaneOpen
                        }
                    }
                    GridLayout {
                        Layout.fillWidth: true
                        columns: toolbar.narrow ? 1 : 2
                        columnSpacing: 10
                        rowSpacing: 6
                        SearchBox {
                            id: searchBox
                            objectName: "searchBox"
                            Layout.fillWidth: true
                            placeholderText: root.page.text("Script_SearchPlaceholder")
                            text: root.page.searchText
                            // The list follows the search once typing pauses for a quarter second.
                            onTextEdited: searchDelay.restart()
                            onAccepted: { searchDelay.stop(); root.page.searchText = text }
                            Timer {
                                id: searchDelay
                                interval: 250
                                onTriggered: root.page.searchText = searchBox.text
                            }
                        }
                        FilterTabs {
                            id: filterTabs
                            objectName: "ScriptFilterTabs"
                            Layout.alignment: toolbar.narrow ? Qt.AlignLeft : (Qt.AlignRight | Qt.AlignVCenter)
                            labels: root.page.filterTabs
                            currentIndex: root.page.selectedFilterIndex
                            onCurrentIndexChanged: root.page.selectedFilterIndex = currentIndex
                        }
                    }
                }
            }

            // The banners.
            ScriptBanner {
                objectName: "updateBanner"
                visible: root.page.hasAvailableUpdates
                severity: 0
                message: root.page.updateBannerMessage
                actionText: root.page.text("Script_UpdateAll")
                actionAccent: true
                actionEnabled: !root.page.isUpdatingAll
                onAction: root.page.updateAll()
            }
            ScriptBanner {
                objectName: "scopeWarning"
                visible: root.settings.isScopeEmptyWarning
                severity: 2
                message: root.page.text("Script_ScopeEmptyWarning")
                actionText: root.page.text("Script_Settings")
                onAction: base.isPaneOpen = !base.isPaneOpen
            }
            ScriptBanner {
                objectName: "restartHint"
                visible: root.page.showRestartProxyHint
                severity: 2
                message: root.page.text("Script_ProxyRestartHint")
            }
            Label {
                textFormat: Text.PlainText
                Layout.leftMargin: 4
                visible: root.page.hasLastUpdateCheckSummary
                text: root.page.lastUpdateCheckSummary
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }

            // The scripts.
            Repeater {
                model: root.page.rows
                ScriptRow {
                    Layout.fillWidth: true
                    page: root.page
                }
            }

            // No scripts at all.
            ScriptCard {
                objectName: "emptyCard"
                visible: root.page.isCompletelyEmpty
                Layout.fillWidth: true
                padding: 24
                implicitHeight: emptyColumn.implicitHeight + 48
                ColumnLayout {
                    id: emptyColumn
                    width: Math.min(parent.width, 560)
                    x: (parent.width - width) / 2
                    spacing: 8
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        key: "code"
                        color: Theme.textSecondary
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: root.page.text("Script_EmptyTitle")
                        color: Theme.textPrimary
                        font.pixelSize: Theme.subtitleSize
                        font.weight: Font.DemiBold
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.page.text("Script_EmptyHint")
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        wrapMode: Text.Wrap
                    }
                    Flow {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 4
                        Layout.preferredWidth: Math.min(parent.width, childrenRect.width)
                        spacing: 8
                        ScriptButton { accent: true; text: root.page.text("Script_AddScript"); onClicked: root.page.addScript() }
                        ScriptButton { text: root.page.text("ScriptStore"); onClicked: root.page.openScriptStore() }
                        ScriptButton { text: root.page.text("Script_Source_ScriptCat"); onClicked: root.settings.openScriptCat() }
                        ScriptButton { text: root.page.text("Script_Source_GreasyFork"); onClicked: root.settings.openGreasyFork() }
                    }
                }
            }

            // Scripts, but none matching.
            ScriptCard {
                objectName: "noMatchCard"
                visible: root.page.isFilteredEmpty
                Layout.fillWidth: true
                padding: 20
                implicitHeight: noMatchColumn.implicitHeight + 40
                ColumnLayout {
                    id: noMatchColumn
                    width: parent.width
                    spacing: 6
                    Label {
                        textFormat: Text.PlainText
                        Layout.alignment: Qt.AlignHCenter
                        text: root.page.text("Script_NoMatchTitle")
                        color: Theme.textPrimary
                        font.weight: Font.DemiBold
                    }
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.page.text("Script_NoMatchHint")
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        wrapMode: Text.Wrap
                    }
                    ScriptButton {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 2
                        text: root.page.text("Script_ClearFilter")
                        onClicked: root.page.clearFilter()
                    }
                }
            }
        }
    }

    // The add-and-inspect dialog, hosted over the page while the adapter has one open; above the
    // workshop dialog, whose "Get" asks through it.
    Rectangle {
        id: smoke
        objectName: "inspectDialog"
        anchors.fill: parent
        z: 2
        visible: root.page.inspector !== null
        color: Theme.smokeFill
        MouseArea { anchors.fill: parent }
        Rectangle {
            id: inspectFrame
            objectName: "inspectDialogFrame"
            anchors.centerIn: parent
            width: Math.min(760, parent.width - 24)
            // Within the page whatever its height: the content gives way (it scrolls), the title
            // and the buttons stay whole.
            height: Math.min(620, parent.height - 24, dialogColumn.implicitHeight + 2)
            radius: Theme.overlayCornerRadius
            color: Theme.dialogBackground
            border.width: 1
            border.color: Theme.dialogBorder
            ColumnLayout {
                id: dialogColumn
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0
                Label {
                    textFormat: Text.PlainText
                    objectName: "inspectDialogTitle"
                    Layout.fillWidth: true
                    Layout.margins: 20
                    Layout.bottomMargin: 8
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: root.page.inspector ? root.page.inspector.dialogTitle : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subtitleSize
                    font.weight: Font.DemiBold
                }
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 0
                    clip: true
                    Layout.preferredHeight: root.page.inspectDialogHeight(root.height)
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    active: root.page.inspector !== null
                    sourceComponent: ScriptInspectDialog { inspector: root.page.inspector }
                }
                Rectangle {
                    id: inspectFooter
                    Layout.fillWidth: true
                    Layout.minimumHeight: 64
                    implicitHeight: 64
                    color: Theme.dialogFooterBackground
                    radius: Theme.overlayCornerRadius
                    ToastFloor { footer: inspectFooter; frame: inspectFrame; open: smoke.visible }
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        ScriptButton {
                            objectName: "confirmInstall"
                            visible: root.page.inspectorIsAddMode
                            accent: true
                            text: root.page.inspector ? root.page.inspector.confirmButtonText : ""
                            enabled: root.page.inspector ? root.page.inspector.canConfirmInstall : false
                            onClicked: root.page.closeInspector(1)
                        }
                        ScriptButton {
                            objectName: "cancelInstall"
                            text: root.page.inspectorIsAddMode ? root.page.text("Cancel") : root.page.text("Close")
                            onClicked: root.page.closeInspector(0)
                        }
                    }
                }
            }
        }
    }

    // The workshop dialog, hosted over the page while the adapter has one open.
    Rectangle {
        objectName: "storeDialog"
        anchors.fill: parent
        z: 1
        visible: root.page.store !== null
        color: Theme.smokeFill
        MouseArea { anchors.fill: parent }
        Rectangle {
            id: storeFrame
            objectName: "storeDialogFrame"
            anchors.centerIn: parent
            width: Math.min(760, parent.width - 24)
            height: Math.min(620, parent.height - 24, storeColumn.implicitHeight + 2)
            radius: Theme.overlayCornerRadius
            color: Theme.dialogBackground
            border.width: 1
            border.color: Theme.dialogBorder
            ColumnLayout {
                id: storeColumn
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 0
                    clip: true
                    Layout.preferredHeight: root.page.storeDialogHeight(root.height)
                    active: root.page.store !== null
                    sourceComponent: ScriptStorePage { store: root.page.store; background: null }
                }
                Rectangle {
                    id: storeFooter
                    Layout.fillWidth: true
                    Layout.minimumHeight: 64
                    implicitHeight: 64
                    color: Theme.dialogFooterBackground
                    radius: Theme.overlayCornerRadius
                    ToastFloor { footer: storeFooter; frame: storeFrame; open: root.page.store !== null }
                    ScriptButton {
                        objectName: "storeClose"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.rightMargin: 16
                        text: root.page.text("Close")
                        onClicked: root.page.closeStore()
                    }
                }
            }
        }
    }
}
