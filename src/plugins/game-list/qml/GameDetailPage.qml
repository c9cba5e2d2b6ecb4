// SPDX-License-Identifier: GPL-3.0-or-later
// The details of one app, read only, as six cards in a scroll view: the header (picture, name,
// badges), the quick actions, the basic info, the localised names, install and storage, and
// Steam Cloud. The last three show only when the app has what they list. Every button is one of
// the view model's actions; "Edit" and "Achievements" close the dialog with their request.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Item {
    id: detail
    property var viewModel
    // Narrow (the dialog on a small window): the picture sits above the name, and the labels of
    // the info rows keep to at most 130 pixels.
    readonly property bool narrow: width < 560
    readonly property bool installed: !!viewModel && viewModel.isInstalled
    readonly property bool cloud: !!viewModel && viewModel.isCloudArchive

    // A text of the text table by key, the English text without a table entry.
    function t(key, english) { return GameListTexts.text(key, english) }
    // The labels of the info rows: three tenths of a row (a card's width inside its padding)
    // after the spacing; narrow, at most 130.
    readonly property real labelWidth: {
        const share = Math.max(0, (cards.width - 28 - 12) * 0.3)
        return narrow ? Math.min(130, share) : share
    }

    // detail-card
    component DetailCard: Rectangle {
        default property alias content: body.data
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 28
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        border.width: 1
        radius: Theme.controlCornerRadius
        ColumnLayout {
            id: body
            anchors.fill: parent
            anchors.margins: 14
            spacing: 8
        }
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.captionSize
    }

    // badge, and with `installed` the green "installed" badge.
    component Badge: Rectangle {
        id: badge
        property bool installed: false
        readonly property color textColor: installed ? Theme.severityIcons[1] : Theme.textPrimary
        default property alias content: badgeRow.data
        implicitWidth: badgeRow.implicitWidth + 16
        implicitHeight: badgeRow.implicitHeight + 6
        radius: 4
        color: installed ? Theme.severityBackgrounds[1] : Theme.subtleFillSecondary
        Row {
            id: badgeRow
            x: 8
            y: 3
            spacing: 4
        }
    }

    // section-title
    component SectionTitle: Text {
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Layout.fillWidth: true
        Layout.bottomMargin: 4
    }

    // info-row: the label in three tenths, the value in the rest, both centred on the row.
    component InfoRow: Item {
        id: infoRow
        property string label
        default property alias content: valueBox.data
        Layout.fillWidth: true
        implicitHeight: Math.max(28, rowLabel.implicitHeight, valueBox.implicitHeight)
        Text {
            id: rowLabel
            textFormat: Text.PlainText
            objectName: "infoLabel"
            width: detail.labelWidth
            y: (infoRow.height - height) / 2
            text: infoRow.label
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            id: valueBox
            x: detail.labelWidth + 12
            y: (infoRow.height - height) / 2
            width: Math.max(0, infoRow.width - x)
            spacing: 0
        }
    }

    // info-value
    component InfoValue: Text {
        textFormat: Text.PlainText
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    // A text the user can select and copy (with the text menu too), not edit.
    component SelectableText: TextArea {
        textFormat: TextEdit.PlainText
        readOnly: true
        padding: 0
        background: null
        font.pixelSize: Theme.bodySize
        wrapMode: TextEdit.Wrap
    }

    // The copy buttons: the shared transparent button with the copy icon, its tip under the pointer.
    component CopyButton: TransparentButton {
        id: copy
        property string tip
        glyph: "copy"
        glyphSize: 13
        Accessible.name: text.length > 0 ? text : tip
        TextToolTip {
            visible: copy.hovered && copy.tip.length > 0
            text: copy.tip
        }
    }

    // A quick action: an icon and a text; `accented` for the main one (start or install).
    component ActionButton: AccentButton {
        id: action
        property string iconKey
        accented: false
        hoverEnabled: true
        implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
        leftPadding: 11
        rightPadding: 11
        topPadding: 5
        bottomPadding: 6
        contentItem: Row {
            spacing: 6
            Icon {
                key: action.iconKey
                width: 14
                height: 14
                color: action.accented ? Theme.accentText : Theme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: action.text
                font.pixelSize: Theme.bodySize
                color: action.accented ? Theme.accentText : Theme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // A row of a list inside a card (a localised name, a launch item, a save-file rule).
    component ListRow: Rectangle {
        default property alias content: rowBody.data
        Layout.fillWidth: true
        implicitHeight: rowBody.implicitHeight + 12
        radius: 4
        color: Theme.subtleFillSecondary
        ColumnLayout {
            id: rowBody
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.topMargin: 6
            anchors.bottomMargin: 6
            spacing: 2
        }
    }

    // The secondary caption line above a list of a card.
    component ListCaption: Caption {
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        objectName: "detailScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: cards.implicitHeight + 16
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: cards
            x: 0
            y: 4
            width: scroller.width - 10
            spacing: 12

            // 1. The header: picture, name and badges.
            DetailCard {
                objectName: "headerCard"
                GridLayout {
                    objectName: "detailHeader"
                    columns: detail.narrow ? 1 : 2
                    columnSpacing: 14
                    rowSpacing: 12
                    Layout.fillWidth: true

                    Rectangle {
                        objectName: "detailCover"
                        Layout.preferredWidth: 184
                        Layout.preferredHeight: 86
                        Layout.alignment: Qt.AlignTop
                        color: Theme.controlAltFillSecondary
                        radius: 6
                        clip: true
                        // The plugin's default picture, shown when the header picture fails.
                        Rectangle {
                            objectName: "defaultCover"
                            anchors.fill: parent
                            visible: headerCover.failed
                            radius: 6
                            gradient: Gradient {
                                GradientStop { position: 0; color: "#4B5563" }
                                GradientStop { position: 1; color: "#2B313A" }
                            }
                            Icon {
                                key: "steam"
                                width: 40
                                height: 40
                                anchors.centerIn: parent
                                color: "#FFFFFF"
                                opacity: 0.18
                            }
                        }
                        Image {
                            id: headerCover
                            objectName: "headerCover"
                            readonly property bool failed: source == "" || status === Image.Error
                            anchors.fill: parent
                            source: viewModel ? Pictures.source(viewModel.headerImage) : ""
                            sourceSize.width: 240
                            fillMode: Image.PreserveAspectCrop
                            smooth: true
                            mipmap: true
                            asynchronous: true
                            visible: !failed
                        }
                        Caption {
                            objectName: "coverName"
                            visible: headerCover.failed
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            text: viewModel ? viewModel.displayName : ""
                            color: "#FFFFFF"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                        }
                    }

                    ColumnLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        RowLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            SelectableText {
                                objectName: "detailName"
                                text: viewModel ? viewModel.displayName : ""
                                font.pixelSize: 18
                                font.weight: Font.DemiBold
                                Layout.fillWidth: true
                            }
                            CopyButton {
                                objectName: "copyNameButton"
                                Layout.alignment: Qt.AlignTop
                                tip: detail.t("GameList_CopyName", "Copy name")
                                onClicked: viewModel.copyText(viewModel.displayName)
                            }
                        }
                        Flow {
                            objectName: "detailBadges"
                            spacing: 6
                            Layout.fillWidth: true
                            Badge {
                                id: idBadge
                                Caption { text: Texts.text("GameList_AppIdLabel"); color: Theme.textSecondary }
                                Caption {
                                    text: viewModel ? String(viewModel.appId) : ""
                                    font.weight: Font.DemiBold
                                    color: idBadge.textColor
                                }
                            }
                            Badge {
                                id: typeBadge
                                Caption { text: viewModel ? viewModel.typeName : ""; color: typeBadge.textColor }
                            }
                            Badge {
                                id: installBadge
                                objectName: "installBadge"
                                installed: detail.installed
                                Caption { text: viewModel ? viewModel.installStatusText : ""; color: installBadge.textColor }
                            }
                            Badge {
                                id: cloudBadge
                                objectName: "cloudBadge"
                                visible: detail.cloud
                                Icon {
                                    key: "CloudSyncComplete"
                                    width: 12
                                    height: 12
                                    color: cloudBadge.textColor
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Caption { text: viewModel ? viewModel.cloudStatusText : ""; color: cloudBadge.textColor }
                            }
                        }
                    }
                }
            }

            // 2. Quick actions.
            DetailCard {
                objectName: "quickActionsCard"
                SectionTitle { text: detail.t("GameList_QuickActions", "Quick actions") }
                // quick-actions
                Flow {
                    objectName: "quickActions"
                    spacing: 6
                    Layout.fillWidth: true
                    ActionButton {
                        objectName: "startButton"
                        visible: detail.installed
                        accented: true
                        iconKey: "Play"
                        text: detail.t("GameList_Play", "Start game")
                        onClicked: viewModel.installOrStartApp()
                    }
                    ActionButton {
                        objectName: "installButton"
                        visible: !detail.installed
                        accented: true
                        iconKey: "Download"
                        text: detail.t("GameList_Install", "Install")
                        onClicked: viewModel.installOrStartApp()
                    }
                    ActionButton {
                        objectName: "editButton"
                        iconKey: "Edit"
                        text: detail.t("GameList_EditAppInfo", "Edit game information")
                        onClicked: viewModel.editAppInfo()
                    }
                    ActionButton {
                        objectName: "achievementButton"
                        iconKey: "\uEB4F"
                        text: detail.t("Achievement_Manage", "Manage achievement progress")
                        onClicked: viewModel.unlockAchievement()
                    }
                    ActionButton {
                        objectName: "cloudButton"
                        visible: detail.cloud
                        iconKey: "CloudSync"
                        text: detail.t("GameList_CloudArchiveManager", "Steam Cloud Archive Management")
                        onClicked: viewModel.manageCloudArchive()
                    }
                    ActionButton {
                        objectName: "folderButton"
                        visible: !!viewModel && viewModel.hasInstalledDir
                        iconKey: "OpenFolder"
                        text: detail.t("GameList_OpenFolder", "Browse to the installation folder")
                        onClicked: viewModel.openFolder()
                    }
                    ActionButton {
                        objectName: "steamViewButton"
                        iconKey: "Steam"
                        text: detail.t("GameList_NavToSteamView", "View in the Steam client")
                        onClicked: viewModel.navAppToSteamView()
                    }
                    ActionButton {
                        iconKey: "Link"
                        text: detail.t("GameList_OpenStoreUrl", "Open Steam store page")
                        onClicked: viewModel.openStoreUrl()
                    }
                    ActionButton {
                        iconKey: "Link"
                        text: detail.t("GameList_OpenSteamDBUrl", "SteamDB Info")
                        onClicked: viewModel.openSteamDbUrl()
                    }
                    ActionButton {
                        iconKey: "Link"
                        text: detail.t("GameList_OpenSteamCardUrl", "Steam Card Exchange")
                        onClicked: viewModel.openSteamCardUrl()
                    }
                }
            }

            // 3. Basic info.
            DetailCard {
                objectName: "basicInfoCard"
                SectionTitle { text: detail.t("GameList_BasicInfo", "Basic info") }
                InfoRow {
                    label: detail.t("L10nGames_EditAppId", "App ID")
                    RowLayout {
                        spacing: 8
                        SelectableText {
                            text: viewModel ? String(viewModel.appId) : ""
                            wrapMode: TextEdit.NoWrap
                            Layout.alignment: Qt.AlignVCenter
                        }
                        CopyButton {
                            objectName: "copyAppIdButton"
                            glyphSize: 13
                            tip: detail.t("GameList_CopyAppId", "Copy App ID")
                            onClicked: viewModel.copyAppId()
                        }
                    }
                }
                InfoRow {
                    label: detail.t("GameList_AppType", "Type")
                    InfoValue { text: viewModel ? viewModel.typeName : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasOriginalName
                    label: detail.t("GameList_OriginalName", "Original name")
                    InfoValue { text: viewModel ? viewModel.baseName : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasSortAs
                    label: detail.t("SortAs", "Sort as")
                    InfoValue { text: viewModel ? viewModel.sortAs : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasDeveloper
                    label: detail.t("Developer", "Developers")
                    InfoValue { text: viewModel ? viewModel.developer : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasPublisher
                    label: detail.t("Publisher", "Publisher")
                    InfoValue { text: viewModel ? viewModel.publisher : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasOSList
                    label: detail.t("SupportSystem", "Supported systems")
                    InfoValue { text: viewModel ? viewModel.formattedOSList : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasParentId
                    label: detail.t("GameList_ParentAppId", "Parent App ID")
                    InfoValue { text: viewModel ? String(viewModel.parentId) : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasChildApps
                    label: detail.t("GameList_ChildAppCount", "Child apps / DLC")
                    InfoValue { text: viewModel ? String(viewModel.childAppCount) : "" }
                }
            }

            // 4. Localised names.
            DetailCard {
                objectName: "localizedNamesCard"
                visible: !!viewModel && viewModel.hasLocalizedNames
                RowLayout {
                    Layout.fillWidth: true
                    SectionTitle {
                        text: detail.t("GameList_LocalizedNames", "Localized names")
                        Layout.alignment: Qt.AlignVCenter
                        Layout.bottomMargin: 0
                    }
                    CopyButton {
                        objectName: "copyAllNamesButton"
                        glyphSize: 12
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        text: detail.t("GameList_CopyAllLocalizedNames", "Copy all")
                        onClicked: viewModel.copyAllLocalizedNames()
                    }
                }
                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true
                    Repeater {
                        model: viewModel ? viewModel.localizedNameItems : []
                        delegate: ListRow {
                            id: nameRow
                            required property var modelData
                            RowLayout {
                                spacing: 10
                                Layout.fillWidth: true
                                Badge {
                                    id: languageBadge
                                    installed: nameRow.modelData.isCurrentLanguage
                                    Layout.alignment: Qt.AlignVCenter
                                    Caption { text: nameRow.modelData.languageLabel; color: languageBadge.textColor }
                                }
                                SelectableText {
                                    text: nameRow.modelData.name
                                    Layout.fillWidth: true
                                    Layout.alignment: Qt.AlignVCenter
                                }
                                CopyButton {
                                    objectName: "copyLocalizedName"
                                    glyphSize: 13
                                    Layout.alignment: Qt.AlignVCenter
                                    tip: detail.t("GameList_CopyName", "Copy name")
                                    onClicked: detail.viewModel.copyText(nameRow.modelData.name)
                                }
                            }
                        }
                    }
                }
            }

            // 5. Install and storage.
            DetailCard {
                objectName: "storageCard"
                visible: detail.installed
                SectionTitle { text: detail.t("GameList_StorageInfo", "Install & storage") }
                InfoRow {
                    label: detail.t("DiskUsage", "Disk occupancy")
                    Flow {
                        spacing: 6
                        Layout.fillWidth: true
                        Badge {
                            id: driveBadge
                            visible: !!viewModel && viewModel.hasInstalledDrive
                            Caption { text: viewModel ? viewModel.installedDrive : ""; color: driveBadge.textColor }
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: viewModel ? viewModel.sizeText : ""
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                            height: driveBadge.visible ? driveBadge.height : implicitHeight
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasLastUpdated
                    label: detail.t("LastUpdatedDateTime", "Last updated")
                    InfoValue { text: viewModel ? viewModel.lastUpdatedText : "" }
                }
                InfoRow {
                    visible: !!viewModel && viewModel.hasInstalledDir
                    label: detail.t("InstalledPath", "Installation path")
                    // The path as a link to the folder; only a full path opens.
                    Text {
                        id: pathLink
                        textFormat: Text.PlainText
                        objectName: "installPathLink"
                        readonly property string path: viewModel ? viewModel.installedDir : ""
                        readonly property bool usable: path.trim().length > 0 && path.startsWith("/")
                        text: path
                        color: usable ? Theme.accent : Theme.textSecondary
                        font.pixelSize: Theme.bodySize
                        font.underline: usable && pathArea.containsMouse
                        wrapMode: Text.WrapAnywhere
                        Layout.fillWidth: true
                        MouseArea {
                            id: pathArea
                            anchors.fill: parent
                            enabled: pathLink.usable
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: viewModel.openFolder()
                        }
                        ToolTip.visible: pathArea.containsMouse
                        ToolTip.text: path
                        ToolTip.delay: 500
                    }
                }
                ColumnLayout {
                    visible: !!viewModel && viewModel.hasLaunchItems
                    spacing: 6
                    Layout.topMargin: 4
                    Layout.fillWidth: true
                    ListCaption { text: detail.t("LaunchItem", "Startup items") }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Repeater {
                            model: viewModel ? viewModel.launchItems : []
                            delegate: ListRow {
                                id: launchRow
                                required property var modelData
                                Caption {
                                    visible: launchRow.modelData.label.length > 0
                                    text: launchRow.modelData.label
                                    font.weight: Font.DemiBold
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                                Caption {
                                    text: launchRow.modelData.executable
                                    wrapMode: Text.WrapAnywhere
                                    Layout.fillWidth: true
                                }
                                Caption {
                                    visible: launchRow.modelData.arguments.length > 0
                                    text: launchRow.modelData.arguments
                                    color: Theme.textSecondary
                                    wrapMode: Text.WrapAnywhere
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                }
            }

            // 6. Steam Cloud.
            DetailCard {
                objectName: "cloudCard"
                visible: detail.cloud
                SectionTitle { text: detail.t("GameList_CloudArchiveInfo", "Steam Cloud") }
                InfoRow {
                    label: detail.t("CloudSaveFileSize", "The size of the cloud archive space")
                    InfoValue { text: viewModel ? viewModel.cloudQuotaText : "" }
                }
                InfoRow {
                    label: detail.t("CloudMaxnumFiles", "The maximum number of cloud archives supported")
                    InfoValue { text: viewModel ? String(viewModel.cloudMaxnumFiles) : "" }
                }
                ColumnLayout {
                    visible: !!viewModel && viewModel.hasSaveFiles
                    spacing: 6
                    Layout.topMargin: 4
                    Layout.fillWidth: true
                    ListCaption { text: detail.t("SaveFile", "Save file") }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Repeater {
                            model: viewModel ? viewModel.saveFiles : []
                            delegate: ListRow {
                                id: saveRow
                                required property var modelData
                                Caption {
                                    text: saveRow.modelData.root
                                    font.weight: Font.DemiBold
                                    wrapMode: Text.Wrap
                                    Layout.fillWidth: true
                                }
                                Caption {
                                    text: saveRow.modelData.formatDirPath
                                    color: Theme.textSecondary
                                    wrapMode: Text.WrapAnywhere
                                    Layout.fillWidth: true
                                }
                                Caption {
                                    visible: saveRow.modelData.pattern.length > 0
                                    text: saveRow.modelData.pattern
                                    color: Theme.textSecondary
                                    wrapMode: Text.WrapAnywhere
                                    Layout.fillWidth: true
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
