// SPDX-License-Identifier: GPL-3.0-or-later
// The editor of one app, in four tabs: its names and facts; its artwork of four kinds with the
// artwork service's results; its launch items (installed apps only); its cloud quota and save-file
// rules (apps with a cloud quota only). The tabs keep their numbers 0 to 3 whether shown or not.
// Saving is the dialog's button.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Item {
    id: editor
    property var viewModel
    property alias tab: tabs.currentIndex
    // Narrow (the dialog on a small window), the artwork cards of the first row stand one above
    // the other.
    readonly property bool narrow: width <= 480

    function t(key, english) { return GameListTexts.text(key, english) }

    // A flat button as wide as its text, for the small actions of a launch item.
    component SmallButton: Button {
        flat: true
        implicitWidth: Math.max(40, implicitContentWidth + leftPadding + rightPadding)
    }

    // A square icon button of a card's header.
    component ToolButton: Button {
        id: toolButton
        property string glyph: ""
        property string tip: ""
        flat: true
        implicitWidth: 32
        implicitHeight: 32
        padding: 6
        ToolTip.visible: hovered && tip.length > 0
        ToolTip.text: tip
        contentItem: Icon { key: toolButton.glyph; implicitWidth: 18; implicitHeight: 18 }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }

    // A tab's content, scrolling up and down when the dialog is low; never sideways.
    component TabScroll: Flickable {
        default property alias body: tabBody.data
        contentWidth: width
        contentHeight: tabBody.implicitHeight + 28
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: tabBody
            y: 12
            width: parent.width - 12
            spacing: 12
        }
    }

    component Card: Rectangle {
        default property alias body: cardBody.data
        Layout.fillWidth: true
        implicitHeight: cardBody.implicitHeight + 32
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        ColumnLayout {
            id: cardBody
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12
        }
    }

    component LabelText: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    // A label above a text box.
    component Field: ColumnLayout {
        property string label
        property alias text: input.text
        signal edited(string value)
        spacing: 6
        Layout.fillWidth: true
        LabelText { text: parent.label }
        TextField {
            id: input
            Layout.fillWidth: true
            Layout.minimumHeight: 36
            leftPadding: 10
            rightPadding: 10
            topPadding: 7
            bottomPadding: 7
            onTextEdited: parent.edited(text)
        }
    }

    // A label (three tenths) beside its value (seven tenths).
    component InfoRow: Item {
        id: infoRow
        property string label
        property string value
        property bool link: false
        signal opened()
        readonly property real labelWidth: Math.max(0, (width - 12) * 0.3)
        readonly property Item shownValue: link ? rowLink : rowValue
        Layout.fillWidth: true
        implicitHeight: Math.max(32, rowLabel.implicitHeight, shownValue.implicitHeight)
        LabelText {
            id: rowLabel
            width: infoRow.labelWidth
            anchors.verticalCenter: parent.verticalCenter
            text: infoRow.label
        }
        Text {
            id: rowValue
            textFormat: Text.PlainText
            x: infoRow.labelWidth + 12
            width: infoRow.width - x
            anchors.verticalCenter: parent.verticalCenter
            visible: !infoRow.link
            text: infoRow.value
            color: Theme.textPrimary
            wrapMode: Text.WrapAnywhere
        }
        PathLink {
            id: rowLink
            x: infoRow.labelWidth + 12
            width: infoRow.width - x
            anchors.verticalCenter: parent.verticalCenter
            visible: infoRow.link
            path: infoRow.value
            onClicked: infoRow.opened()
        }
    }

    // A folder path that opens the folder; an empty path shows a dash and does nothing.
    component PathLink: Text {
        textFormat: Text.PlainText
        property string path
        signal clicked()
        // Broken at its folders where it wraps.
        text: path.length > 0 ? Texts.breakablePath(path) : "—"
        color: path.length > 0 ? Theme.accent : Theme.textSecondary
        wrapMode: Text.Wrap
        font.underline: linkHover.hovered && path.length > 0
        HoverHandler { id: linkHover; cursorShape: parent.path.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
        TapHandler { onTapped: if (parent.path.length > 0) parent.clicked() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        TabStrip {
            id: tabs
            objectName: "EditorTabs"
            Layout.preferredWidth: Math.min(implicitWidth, editor.width)
            labels: [t("Info", "Information"), t("Media", "media"), t("LaunchItem", "Startup items"), t("SaveFile", "archive")]
            shown: [true, true, !!viewModel && viewModel.isInstalled, !!viewModel && viewModel.isCloudArchive]
            // Two-way with the view model, which loads the pictures the first time tab 1 shows.
            onCurrentIndexChanged: if (viewModel && viewModel.draftTabIndex !== currentIndex) viewModel.draftTabIndex = currentIndex
        }
        Binding {
            target: tabs
            property: "currentIndex"
            value: viewModel ? viewModel.draftTabIndex : 0
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // 0: names and facts
            TabScroll {
                objectName: "infoTab"
                Card {
                    objectName: "namesCard"
                    Field {
                        objectName: "nameField"
                        label: t("Name", "name")
                        text: viewModel ? viewModel.draftName : ""
                        onEdited: value => viewModel.draftName = value
                    }
                    Field {
                        label: t("SortAs", "Sort as")
                        text: viewModel ? viewModel.draftSortAs : ""
                        onEdited: value => viewModel.draftSortAs = value
                    }
                    Field {
                        label: t("Developer", "Developers")
                        text: viewModel ? viewModel.draftDeveloper : ""
                        onEdited: value => viewModel.draftDeveloper = value
                    }
                    Field {
                        label: t("Publisher", "Publisher")
                        text: viewModel ? viewModel.draftPublisher : ""
                        onEdited: value => viewModel.draftPublisher = value
                    }
                    Button {
                        objectName: "resetButton"
                        text: t("Reset", "reset")
                        Layout.alignment: Qt.AlignRight
                        onClicked: viewModel.resetEditAppInfo()
                    }
                }
                Card {
                    objectName: "infoCard"
                    InfoRow { label: t("L10nGames_EditAppId", "App ID"); value: viewModel ? String(viewModel.appId) : "" }
                    InfoRow { label: t("SupportSystem", "Supported systems"); value: viewModel ? viewModel.osList : "" }
                    InfoRow {
                        objectName: "diskRow"
                        visible: !!viewModel && viewModel.isInstalled
                        label: t("DiskUsage", "Disk occupancy")
                        value: viewModel ? viewModel.sizeOnDiskText : ""
                    }
                    InfoRow {
                        visible: !!viewModel && viewModel.isInstalled
                        label: t("LastUpdatedDateTime", "Last updated")
                        value: viewModel ? viewModel.lastUpdatedText : ""
                    }
                    InfoRow {
                        visible: !!viewModel && viewModel.isInstalled
                        label: t("InstalledPath", "Installation path")
                        link: true
                        value: viewModel ? viewModel.installedDir : ""
                        onOpened: viewModel.openFolder(value)
                    }
                }
            }

            // 1: artwork, the editor or the artwork service's picker in the same place
            Item {
                id: mediaTab
                objectName: "mediaTab"
                // The kind of the last search of the artwork service.
                property int gridKind: 0
                // The pictures load the first time the tab shows, as the view model's do.
                property bool opened: false
                onVisibleChanged: if (visible) opened = true
                readonly property var kindSizes: ({ 1: [250, 125], 2: [145, 165], 4: [210, 145] })
                readonly property var itemSize: kindSizes[gridKind] || [145, 250]

                function showGrid(kind) {
                    gridKind = kind
                    viewModel.refreshSteamGridItemList(kind)
                    steamGridContent.visible = true
                    mediaContent.visible = false
                }
                function hideGrid() {
                    steamGridContent.visible = false
                    mediaContent.visible = true
                }
                function imageOf(kind) {
                    const images = viewModel ? viewModel.images : []
                    for (let i = 0; i < images.length; ++i)
                        if (images[i].kind === kind)
                            return images[i]
                    return { source: "", changed: false }
                }

                component ArtCard: Card {
                    id: art
                    property int kind
                    property string title
                    property string hint
                    property real previewHeight
                    readonly property var image: mediaTab.imageOf(kind)
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignVCenter
                            Text { textFormat: Text.PlainText; text: art.title; color: Theme.textPrimary; font.weight: 600; wrapMode: Text.Wrap; Layout.fillWidth: true }
                            Text {
                                textFormat: Text.PlainText
                                text: art.hint
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                                HoverHandler { id: hintHover }
                                ToolTip.visible: hintHover.hovered
                                ToolTip.text: t("RecommendedResolution", "Recommended resolution")
                            }
                        }
                        RowLayout {
                            spacing: 2
                            ToolButton {
                                glyph: "download"
                                tip: t("GetImageFromSteamGridDB", "Get it from SteamGridDB")
                                onClicked: mediaTab.showGrid(art.kind)
                            }
                            ToolButton {
                                glyph: "refresh"
                                tip: t("Reset", "reset")
                                onClicked: viewModel.resetImage(art.kind)
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: art.previewHeight + 16
                        radius: 6
                        color: Theme.dark ? "#1A1A1A" : "#E9E9E9"
                        border.color: art.image.changed ? Theme.accent : "transparent"
                        clip: true
                        Image {
                            id: preview
                            anchors.fill: parent
                            anchors.margins: 8
                            source: mediaTab.opened ? Pictures.source(art.image.source) : ""
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                        }
                        // No picture of this kind (or one that cannot be read): a picture mark
                        // in its place, where a click or a dropped file gives it one.
                        Icon {
                            objectName: "missingArtwork"
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            visible: mediaTab.opened && preview.status !== Image.Ready && preview.status !== Image.Loading
                            key: "game"
                            color: Theme.textSecondary
                            opacity: 0.5
                        }
                        // A click asks for a picture file; a dropped file is taken as well.
                        TapHandler { onTapped: viewModel.pickImageFile(art.kind) }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        DropArea {
                            anchors.fill: parent
                            onDropped: (drop) => { if (drop.hasUrls) viewModel.setImageFile(art.kind, drop.urls[0].toString()) }
                        }
                    }
                }

                TabScroll {
                    id: mediaContent
                    objectName: "MediaContent"
                    anchors.fill: parent
                    enabled: !viewModel || !viewModel.isChangingImage
                    GridLayout {
                        id: mediaGrid
                        objectName: "media"
                        columns: 2
                        columnSpacing: 12
                        rowSpacing: 12
                        Layout.fillWidth: true
                        ArtCard {
                            objectName: "PortraitCard"
                            kind: 0
                            title: t("VerticalTitlePage", "Vertical cover")
                            hint: t("L10nGames_ArtworkGridResolution", "600 × 900 px")
                            previewHeight: 176
                            Layout.row: 0
                            Layout.column: 0
                            Layout.columnSpan: editor.narrow ? 2 : 1
                            Layout.preferredWidth: 1
                            Layout.fillWidth: true
                        }
                        ArtCard {
                            objectName: "LogoCard"
                            kind: 2
                            title: t("Icon", "icon")
                            hint: t("L10nGames_ArtworkLogoResolution", "120 × 120 px")
                            previewHeight: 176
                            Layout.row: editor.narrow ? 1 : 0
                            Layout.column: editor.narrow ? 0 : 1
                            Layout.columnSpan: editor.narrow ? 2 : 1
                            Layout.preferredWidth: 1
                            Layout.fillWidth: true
                        }
                        ArtCard {
                            kind: 4
                            title: t("HorizontalTitlePage", "Horizontal cover")
                            hint: t("L10nGames_ArtworkHeaderResolution", "460 × 215 px")
                            previewHeight: 132
                            Layout.row: 2
                            Layout.column: 0
                            Layout.columnSpan: 2
                        }
                        ArtCard {
                            kind: 1
                            title: t("Background", "background")
                            hint: t("L10nGames_ArtworkHeroResolution", "1920 × 620 px")
                            previewHeight: 112
                            Layout.row: 3
                            Layout.column: 0
                            Layout.columnSpan: 2
                        }
                    }
                }

                ColumnLayout {
                    id: steamGridContent
                    objectName: "SteamGridDBContent"
                    anchors.fill: parent
                    anchors.topMargin: 12
                    visible: false
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Button {
                            flat: true
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 6
                            bottomPadding: 6
                            onClicked: mediaTab.hideGrid()
                            contentItem: RowLayout {
                                spacing: 8
                                Icon { key: "back"; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
                                Text { textFormat: Text.PlainText; text: t("Back", "Back"); color: Theme.textPrimary; Layout.alignment: Qt.AlignVCenter }
                            }
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: t("L10nGames_SteamGridDB", "SteamGridDB")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            horizontalAlignment: Text.AlignRight
                            Layout.fillWidth: true
                            Layout.rightMargin: 12
                        }
                    }
                    Rectangle { color: Theme.cardBorder; Layout.fillWidth: true; Layout.preferredHeight: 1 }
                    BusyIndicator {
                        visible: !!viewModel && viewModel.isLoadingSteamGrid
                        running: visible
                        Layout.alignment: Qt.AlignHCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: !!viewModel && viewModel.isSteamGridEmpty
                        text: t("FailedGetImageFromSteamGridDB", "Images were not available from SteamGridDB")
                        color: Theme.textSecondary
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    TabScroll {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // The results in rows that fill the width.
                        Item {
                            id: results
                            objectName: "SteamGridRepeater"
                            Layout.fillWidth: true
                            Layout.preferredHeight: contentHeight
                            readonly property int count: viewModel ? viewModel.steamGridItems.length : 0
                            readonly property real minWidth: mediaTab.itemSize[0]
                            readonly property real itemHeight: mediaTab.itemSize[1]
                            readonly property int columns: Math.max(1, Math.floor((width + 10) / (minWidth + 10)))
                            readonly property real contentHeight: Math.ceil(count / columns) * (itemHeight + 10)
                            Repeater {
                                model: viewModel ? viewModel.steamGridItems : []
                                delegate: Rectangle {
                                    required property var modelData
                                    required property int index
                                    readonly property var slot: viewModel.gridSlot(index, results.width, Screen.devicePixelRatio, results.minWidth)
                                    x: slot.x
                                    y: Math.floor(index / results.columns) * (results.itemHeight + 10)
                                    width: slot.width
                                    height: results.itemHeight
                                    radius: Theme.controlCornerRadius
                                    color: Theme.cardBackground
                                    border.color: Theme.cardBorder
                                    clip: true
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    TapHandler {
                                        onTapped: {
                                            mediaTab.hideGrid()
                                            viewModel.applyCustomImage(index)
                                        }
                                    }
                                    ColumnLayout {
                                        anchors.fill: parent
                                        anchors.margins: 1
                                        spacing: 0
                                        Image {
                                            source: Pictures.remote(modelData.thumb)
                                            fillMode: Image.PreserveAspectFit
                                            asynchronous: true
                                            Layout.fillWidth: true
                                            Layout.fillHeight: true
                                        }
                                        RowLayout {
                                            spacing: 4
                                            Layout.fillWidth: true
                                            Layout.leftMargin: 8
                                            Layout.rightMargin: 8
                                            Layout.topMargin: 4
                                            Layout.bottomMargin: 4
                                            Text {
                                                textFormat: Text.PlainText
                                                text: modelData.author
                                                color: Theme.textPrimary
                                                font.pixelSize: Theme.captionSize
                                                elide: Text.ElideRight
                                                Layout.fillWidth: true
                                                HoverHandler { id: authorHover }
                                                ToolTip.visible: authorHover.hovered
                                                ToolTip.text: modelData.author
                                            }
                                            Button {
                                                flat: true
                                                padding: 6
                                                Accessible.name: t("L10nGames_EditMore", "More actions")
                                                contentItem: Icon { key: "more"; implicitWidth: 16; implicitHeight: 16 }
                                                onClicked: {
                                                    artworkMenu.itemIndex = index
                                                    artworkMenu.popup()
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

            // 2: launch items
            TabScroll {
                objectName: "launchTab"
                Repeater {
                    model: viewModel ? viewModel.launchItems : []
                    delegate: Card {
                        id: launchCard
                        required property var modelData
                        required property int index
                        Field { label: t("Name", "name"); text: modelData.label; onEdited: value => viewModel.setLaunchField(index, "label", value) }
                        Field { label: t("ExecutableFile", "executable file"); text: modelData.executable; onEdited: value => viewModel.setLaunchField(index, "executable", value) }
                        Field { label: t("Arguments", "Startup parameters"); text: modelData.arguments; onEdited: value => viewModel.setLaunchField(index, "arguments", value) }
                        Field { label: t("WorkingDir", "Working directory"); text: modelData.workingDir; onEdited: value => viewModel.setLaunchField(index, "workingDir", value) }
                        ColumnLayout {
                            spacing: 6
                            Layout.fillWidth: true
                            LabelText { text: t("SupportSystem", "Supported systems") }
                            ComboBox {
                                objectName: "platformBox"
                                editable: true
                                model: ["windows", "linux", "macos"]
                                Layout.fillWidth: true
                                Layout.minimumHeight: 36
                                property bool ready: false
                                Component.onCompleted: {
                                    currentIndex = find(launchCard.modelData.platform)
                                    editText = launchCard.modelData.platform
                                    ready = true
                                }
                                onEditTextChanged: if (ready) viewModel.setLaunchField(launchCard.index, "platform", editText)
                            }
                        }
                        Flow {
                            spacing: 4
                            Layout.alignment: Qt.AlignRight
                            Layout.maximumWidth: parent.width
                            SmallButton { text: t("MoveUp", "Move updawards"); onClicked: viewModel.upLaunchItem(launchCard.index) }
                            SmallButton { text: t("MoveDown", "Move downwards"); onClicked: viewModel.downLaunchItem(launchCard.index) }
                            SmallButton { text: t("Delete", "Delete"); onClicked: viewModel.deleteLaunchItem(launchCard.index) }
                        }
                    }
                }
                Button {
                    objectName: "addLaunchItem"
                    Layout.fillWidth: true
                    onClicked: viewModel.addLaunchItem()
                    contentItem: Item {
                        implicitHeight: addRow.implicitHeight
                        RowLayout {
                            id: addRow
                            anchors.centerIn: parent
                            spacing: 8
                            Icon { key: "add"; Layout.preferredWidth: 18; Layout.preferredHeight: 18 }
                            Text { textFormat: Text.PlainText; text: t("Add", "New"); color: Theme.textPrimary; Layout.alignment: Qt.AlignVCenter }
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            // 3: cloud quota and save-file rules
            TabScroll {
                objectName: "saveFileTab"
                Card {
                    RowLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        Layout.minimumHeight: 32
                        RowLayout {
                            spacing: 8
                            Layout.fillWidth: true
                            LabelText { text: t("CloudSaveFileSize", "The size of the cloud archive space") }
                            ToolButton {
                                glyph: "openWindow"
                                tip: t("GameList_CloudArchiveManager", "Steam Cloud Archive Management")
                                onClicked: viewModel.manageCloudArchive()
                            }
                        }
                        Text { textFormat: Text.PlainText; text: viewModel ? viewModel.cloudQuotaText : ""; color: Theme.textPrimary; Layout.alignment: Qt.AlignVCenter }
                    }
                    RowLayout {
                        spacing: 12
                        Layout.fillWidth: true
                        Layout.minimumHeight: 32
                        LabelText { text: t("CloudMaxnumFiles", "The maximum number of cloud archives supported") }
                        Text { textFormat: Text.PlainText; text: viewModel ? String(viewModel.cloudMaxnumFiles) : ""; color: Theme.textPrimary; Layout.alignment: Qt.AlignVCenter }
                    }
                }
                Repeater {
                    model: viewModel ? viewModel.saveFiles : []
                    delegate: Card {
                        required property var modelData
                        InfoRow { label: t("L10nGames_EditCloudRoot", "Root"); value: modelData.root }
                        InfoRow { label: t("L10nGames_EditCloudPath", "Path"); value: modelData.path }
                        InfoRow { label: t("L10nGames_EditCloudPattern", "Pattern"); value: modelData.pattern }
                        InfoRow {
                            label: t("DirPath", "Folder path")
                            link: true
                            value: modelData.formatDirPath
                            onOpened: viewModel.openFolder(value)
                        }
                    }
                }
            }
        }
    }

    // The actions of an artwork result.
    Menu {
        id: artworkMenu
        property int itemIndex: -1
        MenuItem { text: t("OpenImageInBrowser", "Open the original image in a browser"); onTriggered: viewModel.openSteamGridDBImageUrl(artworkMenu.itemIndex) }
        MenuItem { text: t("OpenSteamGridDBInBrowser", "Open SteamGridDB Web Browsing"); onTriggered: viewModel.openSteamGridDBAppUrl(artworkMenu.itemIndex) }
        MenuItem { text: t("OpenTheAuthorPageInBrowser", "Check out more of this author's work"); onTriggered: viewModel.openSteamGridDBAuthorUrl(artworkMenu.itemIndex) }
    }
}
