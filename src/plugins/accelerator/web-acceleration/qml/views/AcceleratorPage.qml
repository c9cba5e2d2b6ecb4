// SPDX-License-Identifier: GPL-3.0-or-later
// The web-acceleration page: the start/stop switch with its busy indicator, refresh and the
// settings pane (routing mode, switches, certificate and hosts-file actions), and the tabs -
// the project catalogue while stopped; the running services, scripts, live log and traffic
// while running; the network check always - with the starting overlay over them during a start.
// Narrow pages drop the header's button labels (below 700) and centre the tabs with the game
// toolbar or the status panel on a row of their own (below 900).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    property var dnsEditor
    property var settingsViewModel
    readonly property var service: viewModel ? viewModel.service : null
    readonly property bool running: !!service && service.proxyStatus
    readonly property bool busy: !!service && service.proxyStarting
    readonly property bool stopping: !!service && service.proxyStopping
    property bool paneOpen: width >= 1100
    // Narrower than 700: the header's buttons show their icons only.
    readonly property bool small: AdaptiveBehavior.classes.indexOf("small") >= 0
    AdaptiveBehavior {
        sourceControl: page
        targetControl: page
        AdaptiveClassSetter { minWidth: 0; maxWidth: 700; className: "small" }
    }
    property bool settingsOpen: false
    // The width classes: "compact" header actions (the "small" class), and the "wide" tab row. Wide puts
    // the toolbar beside the tabs, which it does only where both fit on the row.
    readonly property int adaptiveWidth: 900
    // Also where the labelled actions would leave the title less than its one line.
    readonly property bool compact: small || !headerFit.labelled
    // The actions with their labels: the start/stop toggle as it is, the separator, the refresh and
    // settings buttons with their captions, the "More" button and the spacing between them.
    property real toggleWidth: 0
    HeaderFit {
        id: headerFit
        pageItem: page
        fixedWidth: page.toggleWidth + 1 + 36 + 4 * 12
        captions: ["\u21BB " + page.t("Refresh", "Refresh"), "\u2699 " + page.t("CommunityFix_MenuName", "Network routing settings")]
    }
    // The width of the page's column beside the settings pane. Taken from the page's own width, which
    // its parent sets, not from the width the column's layout hands its rows: a row that changed its
    // arrangement while the layout places it would keep the height of its former arrangement.
    readonly property real columnWidth: Math.max(0, width - 40 - (paneOpen ? paneWidth + paneGap : 0))
    // The room kept between the column and the open pane: nothing of the column touches it.
    readonly property int paneGap: 20
    readonly property int paneWidth: 335
    readonly property bool wide: width >= adaptiveWidth
                                 && tabRow.implicitWidth + 8 + (gameBarShown ? gameToolbar.implicitWidth : 0)
                                    + (statusShown ? statusPanel.naturalWidth : 0) <= columnWidth
    readonly property bool gameTabShown: !!viewModel && viewModel.gameSupported && viewModel.selectedTab === 5
    readonly property var gameService: viewModel && viewModel.gamePageViewModel ? viewModel.gamePageViewModel.service : null
    readonly property string vipEndTime: gameService && gameService.vipEndTimeString ? gameService.vipEndTimeString : ""
    readonly property bool gameBarShown: gameTabShown && vipEndTime.length > 0
    readonly property bool statusShown: running && !gameTabShown
    function t(key, english) { return viewModel ? viewModel.text(key, english) : english }
    // "Routing mode: Hosts routing mode", with the colon of the language ("：" in Chinese).
    function labelled(label, value) {
        return t("Format_LabelValue__", "{0}: {1}").replace("{0}", () => label).replace("{1}", () => value)
    }
    function escaped(text) { return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    Component.onCompleted: Theme.applyPalette(this)

    readonly property var tabNames: [
        t("L10nAccel_052", "Platform acceleration"), t("CommunityFix_Services", "Acceleration services"),
        t("L10nAccel_053", "Acceleration scripts"), t("CommunityFix_ProxyLog", "Acceleration log"),
        t("CommunityFix_FlowStatistics", "Traffic statistics"), t("L10nAccel_054", "Game acceleration"),
        t("L10nAccel_055", "Network diagnostics")
    ]

    title: page.t("CommunityFix", "Network routing")
    subtitle: page.viewModel && page.viewModel.pluginAuthor.length > 0
              ? page.t("Plugin_Author", "Author: {0}").replace("{0}", page.viewModel.pluginAuthor) : ""
    description: page.t("L10nAccel_076", "Accelerates gaming-related websites and provides script injection")
    // The tabs' pages scroll by themselves.
    scrollDisabled: true
    actionContent: Component {
        RowLayout {
            id: actions
            objectName: "headerActions"
            spacing: 12
            Item {
                id: toggleHolder
                implicitWidth: Math.max(toggle.implicitWidth, indicator.implicitWidth)
                implicitHeight: 40
                Binding { target: page; property: "toggleWidth"; value: toggleHolder.implicitWidth }
                WebButton {
                    id: toggle
                    objectName: "ToggleAccelerationButton"
                    anchors.fill: parent
                    accent: !page.running
                    visible: !page.busy
                    text: page.running ? "\u25A0  " + page.t("CommunityFix_StopProxy", "Stop routing") + "   " + page.viewModel.accelerateTime
                                       : "\u26A1  " + page.t("CommunityFix_StartProxy", "Start routing")
                    font.weight: Font.DemiBold
                    onClicked: page.viewModel.startOrStop()
                }
                Rectangle {
                    id: indicator
                    objectName: "ProxyOperationIndicator"
                    anchors.fill: parent
                    visible: page.busy
                    implicitWidth: indicatorRow.implicitWidth + 24
                    radius: 8
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    Row {
                        id: indicatorRow
                        anchors.centerIn: parent
                        spacing: 8
                        Spinner { width: 18; height: 18; running: page.busy; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            textFormat: Text.PlainText
                            text: page.stopping ? page.t("CommunityFix_Stopping", "Stopping acceleration...")
                                                : page.t("CommunityFix_Starting", "Starting acceleration...")
                            color: Theme.textPrimary
                            font.weight: Font.DemiBold
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            Rectangle { implicitWidth: 1; implicitHeight: 18; color: Theme.controlStroke }
            WebButton {
                objectName: "refreshButton"
                text: "\u21BB" + (page.compact ? "" : " " + page.t("Refresh", "Refresh"))
                enabled: page.viewModel && page.viewModel.busy.indexOf("refresh") < 0
                onClicked: page.viewModel.refresh()
                ToolTip.visible: hovered
                ToolTip.text: page.t("Refresh", "Refresh")
                Accessible.name: page.t("Refresh", "Refresh")
            }
            WebButton {
                objectName: "settingsPaneToggle"
                text: "\u2699" + (page.compact ? "" : " " + page.t("CommunityFix_MenuName", "Network routing settings"))
                onClicked: page.paneOpen = !page.paneOpen
                ToolTip.visible: hovered
                ToolTip.text: page.t("CommunityFix_MenuName", "Network routing settings")
                Accessible.name: page.t("CommunityFix_MenuName", "Network routing settings")
            }
            WebButton {
                id: moreButton
                objectName: "moreButton"
                leftPadding: 8
                rightPadding: 8
                implicitWidth: 36
                text: ""
                onClicked: moreMenu.open()
                Icon { anchors.centerIn: parent; width: 20; height: 20; key: "more"; color: Theme.textPrimary }
                Menu {
                    id: moreMenu
                    objectName: "moreMenu"
                    y: moreButton.height
                    x: moreButton.width - width
                    MenuItem {
                        objectName: "versionItem"
                        enabled: false
                        // "Version Number: 3.4.0": a space after a Latin colon (a full-width one needs none).
                        readonly property string label: page.t("Plugin_Version", "Version Number:")
                        text: label + (label.endsWith(":") ? " " : "") + (page.viewModel ? page.viewModel.pluginVersion : "")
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
            Layout.rightMargin: page.paneOpen ? page.paneGap : 0
            spacing: 12

            // ---- tabs, and the game toolbar or the status panel beside them (below when small) ----
            // Wide: the toolbar beside the tabs, at the right; small: below them, each centred.
            // A grid whose row heights come from its cells: one row of two cells when wide, else the
            // tabs above and the toolbar below, so that the content below clears whichever shows.
            GridLayout {
                id: tabBar
                Layout.fillWidth: true
                readonly property bool sideShown: page.gameBarShown || page.statusShown
                columns: page.wide ? 2 : 1
                rowSpacing: 8
                columnSpacing: 8
                // The tabs scroll sideways where the row is too narrow for them.
                TabStrip {
                    id: tabRow
                    objectName: "AcceleratorTabs"
                    Layout.row: 0
                    Layout.column: 0
                    Layout.fillWidth: true
                    Layout.preferredWidth: implicitWidth
                    Layout.maximumWidth: implicitWidth
                    Layout.alignment: page.wide ? Qt.AlignLeft | Qt.AlignVCenter : Qt.AlignHCenter | Qt.AlignTop
                    labels: page.tabNames
                    shown: page.tabNames.map(function(name, index) {
                        return !!page.viewModel && (page.running, page.viewModel.activeScripts, page.viewModel.tabVisible(index))
                    })
                    selectsOnClick: false
                    currentIndex: page.viewModel ? page.viewModel.selectedTab : 0
                    onPicked: (index) => page.viewModel.selectTab(index)
                }
                // One cell for both toolbars, so that the hidden one takes no place in the grid: at the
                // right of the tabs' row when wide, centred on a row of its own otherwise.
                Item {
                    Layout.row: page.wide ? 0 : 1
                    Layout.column: page.wide ? 1 : 0
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    visible: tabBar.sideShown
                    implicitWidth: sideBar.implicitWidth
                    implicitHeight: sideBar.implicitHeight
                    Row {
                        id: sideBar
                        x: page.wide ? parent.width - width : (parent.width - width) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        // The game tab's toolbar: the membership notice.
                        Row {
                            id: gameToolbar
                            objectName: "gameToolbar"
                            visible: page.gameBarShown
                            spacing: 8
                            Rectangle {
                                objectName: "membershipCard"
                                anchors.verticalCenter: parent.verticalCenter
                                implicitWidth: membership.implicitWidth + 20
                                implicitHeight: membership.implicitHeight + 8
                                radius: 12
                                color: Theme.severityBackgrounds[2]
                                border.color: Theme.severityIcons[2]
                                Text {
                                    id: membership
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    text: page.vipEndTime
                                    color: Theme.severityIcons[2]
                                    font.pixelSize: 12
                                    font.weight: Font.Medium
                                }
                            }
                            Button {
                                objectName: "supportButton"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !!page.viewModel && page.viewModel.hasSupportAddress
                                hoverEnabled: true
                                padding: 7
                                ToolTip.visible: hovered
                                ToolTip.text: page.t("L10nAccel_057", "Contact support")
                                Accessible.name: ToolTip.text
                                contentItem: Icon { implicitWidth: 18; implicitHeight: 18; key: "person"; color: Theme.textPrimary }
                                background: Rectangle {
                                    radius: Theme.controlCornerRadius
                                    color: parent.down ? Theme.subtleFillPressed : parent.hovered ? Theme.subtleFillHover : "transparent"
                                }
                                onClicked: page.viewModel.openSupport()
                            }
                            WebButton {
                                objectName: "addGameButton"
                                anchors.verticalCenter: parent.verticalCenter
                                accent: true
                                leftPadding: 11
                                rightPadding: 11
                                text: "+  " + page.t("GameAccelerator_AddGame", "Add Game")
                                ToolTip.visible: hovered
                                ToolTip.text: page.t("GameAccelerator_AddGame", "Add Game")
                                onClicked: page.viewModel.openGameLibrary()
                            }
                        }
                        // While running: help, the routing mode and the script switch, on as many lines
                        // as the page's column needs, each part cut short only where a line is too narrow.
                        Flow {
                            id: statusPanel
                            objectName: "statusPanel"
                            visible: page.statusShown
                            spacing: 8
                            readonly property real naturalWidth: helpButton.implicitWidth + modeStatus.implicitWidth
                                                                 + scriptStatus.implicitWidth + 2 * spacing
                            width: Math.min(naturalWidth, page.columnWidth)
                            WebButton {
                                id: helpButton
                                objectName: "helpButton"
                                width: Math.min(implicitWidth, statusPanel.width)
                                text: "?  " + page.t("L10nAccel_064", "Acceleration not working?")
                                ToolTip {
                                    objectName: "helpTip"
                                    visible: helpButton.hovered
                                    delay: 0
                                    width: Math.min(460, page.width - 40)
                                    contentItem: Text {
                                        textFormat: Text.RichText
                                        wrapMode: Text.Wrap
                                        color: Theme.textPrimary
                                        text: {
                                            var pairs = [["L10nAccel_058", "Q: Why does traffic stay at 0KB after starting acceleration?"],
                                                         ["L10nAccel_059", "A: The traffic chart shows real-time traffic. You must visit a supported website before traffic appears. Check that its acceleration item is selected. If the item is selected and visiting the website still produces no traffic, the acceleration listener may not have started. Try another acceleration mode."],
                                                         ["L10nAccel_060", "Q: Why does a website show an SSL error or the Steam browser show error -100 after starting acceleration?"],
                                                         ["L10nAccel_061", "A: Try stopping acceleration, opening Acceleration Settings, removing and reinstalling the certificate, then starting acceleration again. You can also open Acceleration Settings - Proxy Settings and try a different DoH address, or disable DoH and use DNS."],
                                                         ["L10nAccel_062", "Q: Why does acceleration often stop working, requiring settings changes or certificate reinstallation?"],
                                                         ["L10nAccel_063", "A: Unlike game accelerators, Lumora acceleration runs entirely on your computer. Your local network and system environment can affect it. This is why there are many acceleration options. Test and adjust the relevant options for your environment to make acceleration work correctly."]]
                                            var parts = []
                                            for (var i = 0; i < pairs.length; i += 2)
                                                parts.push("<span style=\"font-size:16px\">" + page.escaped(page.t(pairs[i][0], pairs[i][1])) + "</span><br>"
                                                           + page.escaped(page.t(pairs[i + 1][0], pairs[i + 1][1])))
                                            return parts.join("<br><br>")
                                        }
                                    }
                                    background: Rectangle { radius: Theme.controlCornerRadius; color: Theme.dialogBackground; border.color: Theme.dialogBorder }
                                }
                            }
                            Text {
                                id: modeStatus
                                textFormat: Text.PlainText
                                objectName: "modeStatus"
                                width: Math.min(implicitWidth, statusPanel.width)
                                height: helpButton.height
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                text: page.labelled(page.t("CommunityFix_ProxyMode", "Routing mode"), page.viewModel ? page.viewModel.proxyModeName : "")
                                color: Theme.textSecondary
                            }
                            Text {
                                id: scriptStatus
                                textFormat: Text.PlainText
                                objectName: "scriptStatus"
                                width: Math.min(implicitWidth, statusPanel.width)
                                height: helpButton.height
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                text: page.labelled(page.t("CommunityFix_EnableScriptService", "Run userscripts"),
                                                   page.service && page.service.isEnableScript ? page.t("On", "On") : page.t("Off", "Off"))
                                color: Theme.textSecondary
                            }
                        }
                    }
                }
            }

            // ---- content ----
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Carousel {
                    objectName: "AcceleratorCarousel"
                    anchors.fill: parent
                    anchors.rightMargin: adSlot.visible ? adSlot.width + 10 : 0
                    currentIndex: page.viewModel ? page.viewModel.selectedTab : 0

                    // 0: the catalogue: a list that makes only the rows in sight
                    ListView {
                        id: catalogueList
                        objectName: "catalogueList"
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        model: page.viewModel ? page.viewModel.projectGroups : null
                        header: Column {
                            width: catalogueList.width - 12
                            spacing: 8
                            Spinner {
                                visible: page.service && page.service.isLoadingAccelerate
                                running: visible
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                            Text {
                                textFormat: Text.PlainText
                                objectName: "catalogueEmpty"
                                width: parent.width
                                visible: page.viewModel && page.viewModel.projectGroups.count === 0 && !(page.service && page.service.isLoadingAccelerate)
                                text: page.t("CommunityFix_ItemsEmpty", "Failed to obtain acceleration information, please check whether the program can connect to the Internet normally")
                                color: Theme.textSecondary
                                wrapMode: Text.WordWrap
                            }
                        }
                        delegate: CatalogueRow {
                            required property int index
                            width: catalogueList.width - 12
                            gapAbove: index > 0 ? 8 : 0
                            enabled: !page.running && !page.busy
                            onGroupToggled: function(name, on) { page.viewModel.setGroupEnabled(name, on) }
                            onProjectToggled: function(id, on) { page.viewModel.setProjectEnabled(id, on) }
                        }
                    }
                    // 1: the running services: a list that makes only the groups in sight
                    ListView {
                        id: servicesList
                        objectName: "servicesList"
                        clip: true
                        spacing: 8
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        model: page.viewModel ? page.viewModel.enableProxyDomainGroupVMs : []
                        delegate: WebCard {
                            id: groupCard
                            required property var modelData
                            required property int index
                            width: servicesList.width - 12
                            ColumnLayout {
                                width: parent.width
                                spacing: 6
                                RowLayout {
                                    Layout.fillWidth: true
                                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: groupCard.modelData.name; color: Theme.textPrimary; font.weight: Font.DemiBold }
                                    WebButton {
                                        text: page.t("L10nAccel_ConnectTest", "Test delay")
                                        enabled: page.viewModel.busy.indexOf("connectTest" + groupCard.index) < 0
                                        onClicked: page.viewModel.connectTest(groupCard.index)
                                    }
                                }
                                Repeater {
                                    model: groupCard.modelData.enableProxyDomainVMs
                                    RowLayout {
                                        id: domainRow
                                        required property var modelData
                                        Layout.fillWidth: true
                                        readonly property bool skipped: domainRow.modelData.skippedReason.length > 0
                                        // On, or left out by the accelerator (with the reason in place of the address).
                                        Text {
                                            textFormat: Text.PlainText
                                            objectName: domainRow.skipped ? "skippedDot" : "onDot"
                                            text: domainRow.skipped ? "\u26A0" : "\u25CF"
                                            color: domainRow.skipped ? Theme.severityIcons[2] : Theme.accent
                                            font.pixelSize: 10
                                        }
                                        Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: domainRow.modelData.name; color: Theme.textPrimary }
                                        Text {
                                            textFormat: Text.PlainText
                                            Layout.maximumWidth: groupCard.width / 2
                                            elide: Text.ElideRight
                                            text: domainRow.skipped ? domainRow.modelData.skippedReason : domainRow.modelData.url
                                            color: domainRow.skipped ? Theme.severityIcons[2] : Theme.textSecondary
                                            font.pixelSize: Theme.captionSize
                                        }
                                        Text { textFormat: Text.PlainText; text: domainRow.modelData.delayMillseconds; color: domainRow.modelData.delayColor; font.pixelSize: Theme.captionSize }
                                    }
                                }
                            }
                        }
                    }
                    // 2: the active scripts
                    Flickable {
                        objectName: "activeScripts"
                        contentHeight: scripts.implicitHeight
                        flickableDirection: Flickable.VerticalFlick
                        clip: true
                        ScrollBar.vertical: ScrollBar {}
                        Column {
                            id: scripts
                            width: parent.width - 10
                            spacing: 10
                            Text {
                                textFormat: Text.PlainText
                                text: page.t("Script_ActiveScripts_Header", "Active Scripts")
                                color: Theme.textPrimary
                                font.weight: Font.DemiBold
                            }
                            Flow {
                                width: parent.width
                                spacing: 10
                                Repeater {
                                    model: page.viewModel ? page.viewModel.activeScripts : []
                                    ActiveScriptCard { required property var modelData; script: modelData }
                                }
                            }
                        }
                    }
                    // 3: the live log
                    ProxyLogView { model: page.viewModel ? page.viewModel.log : null }
                    // 4: the traffic
                    ColumnLayout {
                        spacing: 8
                        WebCard {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            padding: 4
                            TrafficChart {
                                id: chart
                                objectName: "trafficChart"
                                width: parent.width
                                height: Math.max(220, parent.parent.height - 8)
                                model: page.viewModel ? page.viewModel.chart : null
                            }
                        }
                    }
                    // 5: the game accelerator
                    Loader {
                        active: page.viewModel && page.viewModel.gameSupported && page.viewModel.selectedTab === 5
                        source: page.viewModel ? page.viewModel.gamePageUrl : ""
                        onLoaded: {
                            item.standalone = false
                            item.viewModel = page.viewModel.gamePageViewModel
                        }
                    }
                    // 6: the network check
                    NetworkCheckView {
                        objectName: "networkCheck"
                        model: page.viewModel ? page.viewModel.networkCheckControlViewModel : null
                        dnsEditor: page.dnsEditor
                        projects: page.viewModel ? page.viewModel.networkCheckProjects : []
                    }
                }

                // The advertisement slot: the first vertical banner, shown only while there is one
                // whose picture can be read (from the web or data:, never a local file).
                Image {
                    id: adSlot
                    objectName: "advertisementSlot"
                    readonly property var banners: page.viewModel ? page.viewModel.advertisements : []
                    visible: banners.length > 0 && source.toString().length > 0 && status !== Image.Error
                    anchors.top: parent.top
                    anchors.right: parent.right
                    width: 165
                    height: 390
                    source: banners.length > 0 ? Pictures.remote(banners[0].imageUrl) : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    clip: true
                    Accessible.name: banners.length > 0 ? banners[0].name : ""
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: page.viewModel.openAdvertisement(0) }
                }

                StartingOverlay {
                    objectName: "ProxyStartingAnimation"
                    anchors.fill: parent
                    z: 10
                    visible: page.busy && !page.stopping
                    title: page.t("CommunityFix_Starting", "Starting acceleration...")
                    hint: page.t("CommunityFix_StartingHint", "Preparing the network and proxy service. Please wait.")
                }
            }
        }

        // ---- the settings pane ----
        Rectangle {
            objectName: "settingsPane"
            visible: page.paneOpen
            Layout.fillHeight: true
            Layout.preferredWidth: page.paneWidth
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
                        objectName: "proxyModeTab"
                        Layout.fillWidth: true
                        enabled: !page.running && !page.busy
                        modes: page.viewModel ? page.viewModel.proxyModes : []
                        current: page.viewModel ? page.viewModel.proxyMode : -1
                        onPicked: (index) => page.viewModel.proxyMode = index
                    }
                    Text { textFormat: Text.PlainText; text: page.t("CommunityFix_MenuName", "Network routing settings"); color: Theme.textPrimary; font.weight: Font.DemiBold }
                    LabeledSwitch {
                        Layout.fillWidth: true
                        label: page.t("CommunityFix_EnableScriptService", "Run userscripts")
                        checked: !!page.service && page.service.isEnableScript
                        onToggled: page.service.isEnableScript = !checked
                    }
                    LabeledSwitch {
                        Layout.fillWidth: true
                        label: page.t("CommunityFix_AutoRunProxy", "Start routing your connections upon launching Zentra Dadodev")
                        checked: page.viewModel && page.viewModel.programStartupRunProxy
                        onToggled: page.viewModel.programStartupRunProxy = !checked
                    }
                    WebButton {
                        objectName: "proxySettingsButton"
                        Layout.fillWidth: true
                        text: page.t("CommunityFix_ProxySettings", "Proxy settings")
                        onClicked: page.settingsOpen = true
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.cardBorder }
                    PaneButtonGrid {
                        objectName: "certificateButtons"
                        Layout.fillWidth: true
                        labels: [
                            page.t("CommunityFix_SetupCertificate", "Install certificate"),
                            page.t("CommunityFix_DeleteCertificate", "Remove certificate"),
                            page.t("L10nAccel_049", "View certificate information"),
                            page.t("CommunityFix_OpenCertificateDir", "Open enclosing folder of certificate")
                        ]
                        actions: [
                            () => page.viewModel.setupCertificate(),
                            () => page.viewModel.deleteCertificate(),
                            () => page.viewModel.showCertificate(),
                            () => page.viewModel.openCertificateDir()
                        ]
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.cardBorder }
                    PaneButtonGrid {
                        objectName: "hostsButtons"
                        Layout.fillWidth: true
                        labels: [
                            page.t("CommunityFix_EditHostsFile", "Edit hosts file"),
                            page.t("CommunityFix_ResetHostsFile", "Reset the Hosts file"),
                            page.t("CommunityFix_OpenHostsDir", "Open the folder where Hosts is located"),
                            page.t("L10nAccel_050", "Open acceleration log folder")
                        ]
                        actions: [
                            () => page.viewModel.editHostsFile(),
                            () => page.viewModel.resetHostsFile(),
                            () => page.viewModel.openHostsDir(),
                            () => page.viewModel.openLogFolder()
                        ]
                    }
                    WebButton { Layout.fillWidth: true; text: page.t("CommunityFix_NetworkFix", "Repair network"); onClicked: page.viewModel.networkFix() }
                    // The game accelerator, where its partner client can run here.
                    ColumnLayout {
                        objectName: "zentraSection"
                        Layout.fillWidth: true
                        visible: !!page.viewModel && page.viewModel.gameSupported
                        spacing: 10
                        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.cardBorder }
                        Text {
                            textFormat: Text.PlainText
                            text: page.t("L10nAccel_051", "Zentra Accelerator")
                            color: Theme.textPrimary
                            font.weight: Font.DemiBold
                        }
                        LabeledSwitch {
                            objectName: "autoShowZentraSwitch"
                            Layout.fillWidth: true
                            label: page.t("GameAccelerator_SetShowZentraWindow", "Wake up the Zentra accelerator interface after acceleration")
                            checked: page.viewModel && page.viewModel.autoShowZentraWindow
                            onToggled: page.viewModel.autoShowZentraWindow = !checked
                        }
                        WebButton {
                            objectName: "showZentraButton"
                            Layout.fillWidth: true
                            text: page.t("GameAccelerator_ShowZentraAccelerator", "Show Zentra Accelerator")
                            onClicked: page.viewModel.showZentraAccelerator()
                        }
                        WebButton {
                            objectName: "installZentraButton"
                            Layout.fillWidth: true
                            text: page.t("GameAccelerator_InstallZentraAccelerator", "Install the Zentra Accelerator plugin")
                            onClicked: page.viewModel.installZentraAccelerator()
                        }
                        WebButton {
                            objectName: "uninstallZentraButton"
                            Layout.fillWidth: true
                            text: page.t("GameAccelerator_UninstallZentraAccelerator", "Uninstall the Zentra accelerator plugin")
                            onClicked: page.viewModel.uninstallZentraAccelerator()
                        }
                    }
                }
            }
        }
    }

    // The proxy settings page, over the accelerator page.
    Popup {
        id: settingsDialog
        objectName: "proxySettingsDialog"
        parent: page.Window.window?.contentItem ?? page
        visible: page.settingsOpen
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
