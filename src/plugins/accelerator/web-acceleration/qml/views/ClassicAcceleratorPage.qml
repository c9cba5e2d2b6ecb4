// SPDX-License-Identifier: GPL-3.0-or-later
// The single-screen layout of web acceleration, over the same view model as the tabbed page:
// separate start and stop buttons, refresh and the settings pane (routing mode, the script switch
// with the IPv6 status, auto-start, certificate and hosts-file actions), the project catalogue
// while stopped, and while running the traffic chart or the lists of enabled projects and
// scripts. No menu tab opens it; it is a page of the plugin that the shell can show by its type.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    objectName: "classicAcceleratorPage"
    // The plugin's web-acceleration model (its page, settings and DNS list), or the page's own.
    property var viewModel
    readonly property var pageModel: viewModel && viewModel.page ? viewModel.page : viewModel
    property var settingsViewModel: viewModel && viewModel.settings ? viewModel.settings : null
    property var dnsEditor: viewModel && viewModel.dnsEditor ? viewModel.dnsEditor : null
    readonly property var service: pageModel ? pageModel.service : null
    readonly property bool running: !!service && service.proxyStatus
    readonly property bool loading: !!service && service.isLoadingAccelerate
    property bool paneOpen: width >= 1100
    property bool settingsOpen: false
    // The running view's tab: 0 the traffic, 1 the enabled projects and scripts (not kept).
    property int runningTab: 0
    function t(key, english) { return pageModel ? pageModel.text(key, english) : english }
    // "Routing mode: Hosts routing mode", with the colon of the language ("：" in Chinese).
    function labelled(label, value) {
        return t("Format_LabelValue__", "{0}: {1}").replace("{0}", () => label).replace("{1}", () => value)
    }
    Component.onCompleted: Theme.applyPalette(this)

    component ListCard: Rectangle {
        id: listCard
        property string title
        property var names: []
        radius: Theme.overlayCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 10
            spacing: 6
            Text { textFormat: Text.PlainText; text: listCard.title; color: Theme.textPrimary; font.pixelSize: 16 }
            Flickable {
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: nameColumn.implicitHeight
                clip: true
                ScrollBar.vertical: ScrollBar {}
                Column {
                    id: nameColumn
                    width: parent.width
                    Repeater {
                        model: listCard.names
                        Column {
                            required property string modelData
                            width: nameColumn.width
                            Text { textFormat: Text.PlainText; x: 10; topPadding: 10; bottomPadding: 10; text: modelData; color: Theme.textPrimary; width: parent.width - 20; elide: Text.ElideRight }
                            Rectangle { width: parent.width; height: 1; color: Theme.cardBorder }
                        }
                    }
                }
            }
        }
    }

    title: page.t("CommunityFix", "Network routing")
    subtitle: page.pageModel && page.pageModel.pluginAuthor.length > 0
              ? page.t("Plugin_Author", "Author: {0}").replace("{0}", page.pageModel.pluginAuthor) : ""
    description: page.t("L10nAccel_076", "Accelerates gaming-related websites and provides script injection")
    // The catalogue and the running view scroll by themselves.
    scrollDisabled: true
    // The refresh and settings buttons show their glyphs alone where their labels would leave the
    // title less than its one line.
    property real toggleWidth: 0
    HeaderFit {
        id: headerFit
        pageItem: page
        fixedWidth: page.toggleWidth + 11 + 36 + 4 * 2
        captions: ["\u21BB " + page.t("Refresh", "Refresh"), "\u2699 " + page.t("CommunityFix_MenuName", "Network routing settings")]
    }
    actionContent: Component {
        RowLayout {
            objectName: "headerActions"
            spacing: 2
            Binding { target: page; property: "toggleWidth"; value: page.running ? stopButton.implicitWidth : startButton.implicitWidth }
            WebButton {
                id: startButton
                objectName: "startButton"
                visible: !page.running
                text: "\u26A1  " + page.t("CommunityFix_StartProxy", "Start routing")
                onClicked: page.pageModel.startOrStop()
            }
            WebButton {
                id: stopButton
                objectName: "stopButton"
                visible: page.running
                text: "\u25A0  " + page.t("CommunityFix_StopProxy", "Stop routing") + " " + (page.pageModel ? page.pageModel.accelerateTime : "")
                onClicked: page.pageModel.startOrStop()
            }
            Rectangle { implicitWidth: 1; implicitHeight: 18; Layout.leftMargin: 5; Layout.rightMargin: 5; color: Theme.controlStroke }
            WebButton {
                objectName: "refreshButton"
                text: "\u21BB" + (headerFit.labelled ? " " + page.t("Refresh", "Refresh") : "")
                enabled: !!page.pageModel && page.pageModel.busy.indexOf("refresh") < 0
                onClicked: page.pageModel.refresh()
                ToolTip.visible: hovered
                ToolTip.text: page.t("Refresh", "Refresh")
                Accessible.name: page.t("Refresh", "Refresh")
            }
            WebButton {
                objectName: "settingsPaneToggle"
                text: "\u2699" + (headerFit.labelled ? " " + page.t("CommunityFix_MenuName", "Network routing settings") : "")
                onClicked: page.paneOpen = !page.paneOpen
                ToolTip.visible: hovered
                ToolTip.text: page.t("CommunityFix_MenuName", "Network routing settings")
                Accessible.name: page.t("CommunityFix_MenuName", "Network routing settings")
            }
            WebButton {
                id: moreButton
                objectName: "moreButton"
                implicitWidth: 36
                text: ""
                onClicked: moreMenu.open()
                Icon { anchors.centerIn: parent; width: 20; height: 20; key: "more"; color: Theme.textPrimary }
                Menu {
                    id: moreMenu
                    y: moreButton.height
                    x: moreButton.width - width
                    MenuItem {
                        enabled: false
                        // "Version Number: 3.4.0": a space after a Latin colon (a full-width one needs none).
                        readonly property string label: page.t("Plugin_Version", "Version Number:")
                        text: label + (label.endsWith(":") ? " " : "") + (page.pageModel ? page.pageModel.pluginVersion : "")
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Apart from the settings pane.
            Layout.rightMargin: page.paneOpen ? 20 : 0
            spacing: 12

            // ---- content: the catalogue while stopped, the running view while running ----
            Carousel {
                objectName: "AcceleratorCarousel"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: page.running ? 1 : 0

                // The catalogue: a list that makes only the rows in sight.
                ListView {
                    id: catalogueList
                    objectName: "catalogueList"
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    model: page.pageModel && !page.loading ? page.pageModel.projectGroups : null
                    header: Column {
                        width: catalogueList.width - 12
                        spacing: 8
                        Spinner { visible: page.loading; running: visible; anchors.horizontalCenter: parent.horizontalCenter }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            visible: !page.loading && !!page.pageModel && page.pageModel.projectGroups.count === 0
                            text: page.t("CommunityFix_ItemsEmpty", "Failed to obtain acceleration information, please check whether the program can connect to the Internet normally")
                            color: Theme.textSecondary
                            wrapMode: Text.WordWrap
                        }
                    }
                    delegate: CatalogueRow {
                        required property int index
                        width: catalogueList.width - 12
                        gapAbove: index > 0 ? 8 : 0
                        enabled: !page.running
                        onGroupToggled: function(name, on) { page.pageModel.setGroupEnabled(name, on) }
                        onProjectToggled: function(id, on) { page.pageModel.setProjectEnabled(id, on) }
                    }
                }

                ColumnLayout {
                    spacing: 8
                    // The running view's tabs, and the status at their right, or below them where
                    // the two do not fit side by side (beside the settings pane, say).
                    Item {
                        id: runningHeader
                        readonly property bool statusBelow: runningTabs.width + 16 + status.fullWidth > width
                        Layout.fillWidth: true
                        implicitHeight: statusBelow ? runningTabs.height + 6 + status.height
                                                    : Math.max(runningTabs.height, status.height)
                        Row {
                            id: runningTabs
                            y: runningHeader.statusBelow ? 0 : Math.round((runningHeader.height - height) / 2)
                            spacing: 4
                            Repeater {
                                model: [page.t("CommunityFix_FlowStatistics", "Traffic statistics"), page.t("CommunityFix_Services", "Acceleration services")]
                                Rectangle {
                                    required property string modelData
                                    required property int index
                                    readonly property bool current: page.runningTab === index
                                    width: label.implicitWidth + 24
                                    height: 32
                                    radius: Theme.controlCornerRadius
                                    color: current ? Theme.cardBackground : "transparent"
                                    border.color: current ? Theme.cardBorder : "transparent"
                                    Text {
                                        id: label
                                        textFormat: Text.PlainText
                                        anchors.centerIn: parent
                                        text: modelData
                                        color: parent.current ? Theme.textPrimary : Theme.textSecondary
                                        font.weight: parent.current ? Font.DemiBold : Font.Normal
                                    }
                                    TapHandler { onTapped: page.runningTab = index }
                                }
                            }
                        }
                        // The routing mode and the script switch, wrapping between the two first.
                        Flow {
                            id: status
                            objectName: "runningStatus"
                            readonly property real fullWidth: modeStatus.implicitWidth + spacing + scriptStatus.implicitWidth
                            width: Math.min(fullWidth, runningHeader.width)
                            x: runningHeader.statusBelow ? 0 : runningHeader.width - width
                            y: runningHeader.statusBelow ? runningTabs.height + 6 : Math.round((runningHeader.height - height) / 2)
                            spacing: 16
                            Text {
                                id: modeStatus
                                textFormat: Text.PlainText
                                width: Math.min(implicitWidth, status.width)
                                color: Theme.textSecondary
                                wrapMode: Text.Wrap
                                text: page.labelled(page.t("CommunityFix_ProxyMode", "Routing mode"), page.pageModel ? page.pageModel.proxyModeName : "")
                            }
                            Text {
                                id: scriptStatus
                                textFormat: Text.PlainText
                                width: Math.min(implicitWidth, status.width)
                                color: Theme.textSecondary
                                wrapMode: Text.Wrap
                                text: page.labelled(page.t("CommunityFix_EnableScriptService", "Run userscripts"),
                                                   page.service && page.service.isEnableScript ? page.t("On", "On") : page.t("Off", "Off"))
                            }
                        }
                    }
                    StackLayout {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        currentIndex: page.runningTab
                        WebCard {
                            padding: 4
                            TrafficChart {
                                width: parent.width
                                height: Math.max(220, parent.parent.height - 8)
                                model: page.pageModel ? page.pageModel.chart : null
                            }
                        }
                        RowLayout {
                            spacing: 20
                            ListCard {
                                objectName: "enabledProjects"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.preferredWidth: 1
                                title: page.t("CommunityFix_AccelerationsEnable", "Enabled network routing")
                                names: page.pageModel ? page.pageModel.enabledProjectNames : []
                            }
                            ListCard {
                                objectName: "enabledScripts"
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                Layout.preferredWidth: 1
                                title: page.t("CommunityFix_ScriptsEnable", "Enabled userscripts")
                                names: {
                                    var list = []
                                    var scripts = page.pageModel ? page.pageModel.activeScripts : []
                                    for (var i = 0; i < scripts.length; ++i)
                                        list.push(scripts[i].name)
                                    return list
                                }
                            }
                        }
                    }
                }
            }
        }

        // ---- the settings pane ----
        Rectangle {
            objectName: "classicSettingsPane"
            visible: page.paneOpen
            Layout.fillHeight: true
            Layout.preferredWidth: 335
            color: Theme.paneBackground
            Flickable {
                anchors.fill: parent
                contentHeight: pane.implicitHeight + 40
                clip: true
                ColumnLayout {
                    id: pane
                    x: 15
                    y: 20
                    width: parent.width - 30
                    spacing: 10
                    Text { textFormat: Text.PlainText; text: page.t("CommunityFix_ProxyMode", "Routing mode"); color: Theme.textPrimary; font.weight: Font.DemiBold }
                    ModeChips {
                        objectName: "classicModeTab"
                        Layout.fillWidth: true
                        enabled: !page.running
                        modes: page.pageModel ? page.pageModel.proxyModes : []
                        current: page.pageModel ? page.pageModel.proxyMode : -1
                        onPicked: (index) => page.pageModel.proxyMode = index
                    }
                    Text { textFormat: Text.PlainText; text: page.t("CommunityFix_MenuName", "Network routing settings"); color: Theme.textPrimary; font.weight: Font.DemiBold }
                    // The script switch with its text, and on the same line, at the right, the
                    // IPv6 status of the machine (its address in the tool tip).
                    Item {
                        id: scriptRow
                        objectName: "scriptSwitchRow"
                        Layout.fillWidth: true
                        implicitHeight: Math.max(scriptSwitch.implicitHeight, ipv6Status.implicitHeight)
                        ToggleSwitch {
                            id: scriptSwitch
                            objectName: "scriptSwitch"
                            styleClass: "OnlySwitch"
                            y: Math.round((scriptRow.height - height) / 2)
                            checked: !!page.service && page.service.isEnableScript
                            Accessible.name: scriptLabel.text
                            onToggleRequested: page.service.isEnableScript = !checked
                        }
                        Text {
                            id: scriptLabel
                            textFormat: Text.PlainText
                            x: scriptSwitch.width + 8
                            // Its own width where the status keeps its own beside it; else at
                            // least half of the room, both wrapping.
                            readonly property real room: Math.max(0, scriptRow.width - x - 12)
                            width: Math.min(implicitWidth, Math.max(room - ipv6Status.implicitWidth, room / 2))
                            y: Math.round((scriptRow.height - height) / 2)
                            text: page.t("CommunityFix_EnableScriptService", "Run userscripts")
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                            wrapMode: Text.WordWrap
                            TapHandler { onTapped: page.service.isEnableScript = !scriptSwitch.checked }
                        }
                        Text {
                            id: ipv6Status
                            textFormat: Text.PlainText
                            objectName: "ipv6Status"
                            readonly property bool supported: !!page.service && page.service.ipv6AddresString.length > 0
                            x: scriptLabel.x + scriptLabel.width + 12
                            width: Math.max(0, scriptRow.width - x)
                            y: Math.round((scriptRow.height - height) / 2)
                            horizontalAlignment: Text.AlignRight
                            wrapMode: Text.WordWrap
                            text: supported ? page.t("L10nAccel_033", "IPv6 access is supported") : page.t("L10nAccel_034", "IPv6 access is not supported")
                            color: supported ? Theme.severityIcons[1] : Theme.critical
                            font.pixelSize: Theme.captionSize
                            HoverHandler { id: ipv6Hover }
                            ToolTip.visible: ipv6Hover.hovered && supported
                            ToolTip.text: page.service ? page.service.ipv6AddresString : ""
                        }
                    }
                    LabeledSwitch {
                        Layout.fillWidth: true
                        label: page.t("CommunityFix_AutoRunProxy", "Start routing your connections upon launching Zentra Dadodev")
                        checked: !!page.pageModel && page.pageModel.programStartupRunProxy
                        onToggled: page.pageModel.programStartupRunProxy = !checked
                    }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_ProxySettings", "Proxy settings"); onClicked: page.settingsOpen = true }
                    Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; Layout.bottomMargin: 8; height: 1; color: Theme.cardBorder }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_SetupCertificate", "Install certificate"); onClicked: page.pageModel.setupCertificate() }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_DeleteCertificate", "Remove certificate"); onClicked: page.pageModel.deleteCertificate() }
                    WebButton { Layout.fillWidth: true; text: page.t("L10nAccel_049", "View certificate information"); onClicked: page.pageModel.showCertificate() }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_OpenCertificateDir", "Open enclosing folder of certificate"); onClicked: page.pageModel.openCertificateDir() }
                    Rectangle { Layout.fillWidth: true; Layout.topMargin: 8; Layout.bottomMargin: 8; height: 1; color: Theme.cardBorder }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_EditHostsFile", "Edit hosts file"); onClicked: page.pageModel.editHostsFile() }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_ResetHostsFile", "Reset the Hosts file"); onClicked: page.pageModel.resetHostsFile() }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_OpenHostsDir", "Open the folder where Hosts is located"); onClicked: page.pageModel.openHostsDir() }
                }
            }
        }
    }

    // The proxy settings page, over this page.
    Popup {
        id: settingsDialog
        parent: page.Window.window ? page.Window.window.contentItem : page
        visible: page.settingsOpen && !!page.settingsViewModel
        onClosed: page.settingsOpen = false
        modal: true
        anchors.centerIn: parent
        width: Math.min(760, (parent ? parent.width : 760) - 40)
        height: Math.min(820, (parent ? parent.height : 820) - 40)
        padding: 0
        background: Rectangle { radius: Theme.overlayCornerRadius; color: Theme.dialogBackground; border.color: Theme.dialogBorder }
        contentItem: ColumnLayout {
            spacing: 0
            ProxySettingsView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                model: page.settingsViewModel
                dnsEditor: page.dnsEditor
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 64
                color: Theme.dialogFooterBackground
                radius: Theme.overlayCornerRadius
                WebButton {
                    anchors.right: parent.right
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    accent: true
                    text: page.t("Btn_Text_Complete", "Finish")
                    onClicked: settingsDialog.close()
                }
            }
        }
    }
}
