// SPDX-License-Identifier: GPL-3.0-or-later
// The editor of one app: its names, developer and publisher; its launch items (add, move,
// delete, edit each field); and its artwork of four kinds with the artwork service's results,
// laid out in rows that fill the width. Saving is the dialog's button.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Item {
    id: editor
    property var viewModel
    property alias tab: tabs.currentIndex
    // Narrow (the dialog on a small window), paired fields stand one above the other and the
    // artwork slots take two columns.
    readonly property bool narrow: width < 480

    // A flat button as wide as its text, for the small actions of a launch item or a slot.
    component SmallButton: Button {
        flat: true
        implicitWidth: Math.max(40, implicitContentWidth + leftPadding + rightPadding)
    }

    // A tab's content, scrolling up and down when the dialog is low; never sideways.
    component TabScroll: Flickable {
        default property alias body: tabBody.data
        contentWidth: width
        contentHeight: tabBody.implicitHeight
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}
        ColumnLayout {
            id: tabBody
            width: parent.width - 12
            spacing: 10
        }
    }

    component Field: ColumnLayout {
        property string label
        property alias text: input.text
        signal edited(string value)
        spacing: 4
        Layout.fillWidth: true
        Text {
            text: parent.label
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
        }
        TextField {
            id: input
            Layout.fillWidth: true
            onTextEdited: parent.edited(text)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Text {
            text: viewModel ? (viewModel.appName + "  ·  App ID " + viewModel.appId) : ""
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        SegmentBar {
            id: tabs
            objectName: "editTabs"
            Layout.preferredWidth: Math.min(implicitWidth, editor.width)
            labels: [qsTr("Basic info"), qsTr("Launch options"), qsTr("Artwork")]
            // The view model's tab 1 is the artwork (its pictures load when it is first shown).
            onCurrentIndexChanged: if (viewModel) viewModel.draftTabIndex = currentIndex === 2 ? 1 : (currentIndex === 1 ? 2 : 0)
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // Basic info
            TabScroll {
                objectName: "basicTab"
                Field {
                    objectName: "nameField"
                    label: qsTr("Name")
                    text: viewModel ? viewModel.draftName : ""
                    onEdited: value => viewModel.draftName = value
                }
                Field {
                    label: qsTr("Sort as")
                    text: viewModel ? viewModel.draftSortAs : ""
                    onEdited: value => viewModel.draftSortAs = value
                }
                GridLayout {
                    columns: editor.narrow ? 1 : 2
                    columnSpacing: 12
                    rowSpacing: 10
                    Layout.fillWidth: true
                    Field {
                        label: qsTr("Developer")
                        text: viewModel ? viewModel.draftDeveloper : ""
                        onEdited: value => viewModel.draftDeveloper = value
                    }
                    Field {
                        label: qsTr("Publisher")
                        text: viewModel ? viewModel.draftPublisher : ""
                        onEdited: value => viewModel.draftPublisher = value
                    }
                }
                Flow {
                    spacing: 8
                    Layout.fillWidth: true
                    Button { text: qsTr("Reset to the original values"); onClicked: viewModel.resetEditAppInfo() }
                    Button { text: qsTr("Cloud saves"); flat: true; onClicked: viewModel.manageCloudArchive() }
                }
                Text {
                    text: qsTr("Edits are kept by this program and written into Steam's app information only when you apply them on the Edit tab of the library.")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }

            // Launch options
            ColumnLayout {
                spacing: 8
                RowLayout {
                    // In line with the cards below, which leave room for the scroll bar.
                    Layout.rightMargin: 12
                    Text {
                        text: qsTr("Launch options")
                        color: Theme.textPrimary
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    Button { text: qsTr("Add"); onClicked: viewModel.addLaunchItem() }
                }
                ListView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 8
                    model: viewModel ? viewModel.launchItems : []
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        width: ListView.view.width - 12
                        height: launchColumn.implicitHeight + 16
                        radius: Theme.controlCornerRadius
                        color: Theme.cardBackground
                        border.color: Theme.cardBorder
                        ColumnLayout {
                            id: launchColumn
                            x: 8
                            y: 8
                            width: parent.width - 16
                            RowLayout {
                                Layout.fillWidth: true
                                Text {
                                    text: "#" + (index + 1)
                                    color: Theme.textSecondary
                                    Layout.fillWidth: true
                                }
                                SmallButton { text: "↑"; onClicked: viewModel.upLaunchItem(index) }
                                SmallButton { text: "↓"; onClicked: viewModel.downLaunchItem(index) }
                                SmallButton { text: qsTr("Delete"); onClicked: viewModel.deleteLaunchItem(index) }
                            }
                            GridLayout {
                                columns: editor.narrow ? 1 : 2
                                columnSpacing: 8
                                Layout.fillWidth: true
                                Field { label: qsTr("Name"); text: modelData.label; onEdited: value => viewModel.setLaunchField(index, "label", value) }
                                Field { label: qsTr("Platform"); text: modelData.platform; onEdited: value => viewModel.setLaunchField(index, "platform", value) }
                            }
                            Field { label: qsTr("Executable"); text: modelData.executable; onEdited: value => viewModel.setLaunchField(index, "executable", value) }
                            GridLayout {
                                columns: editor.narrow ? 1 : 2
                                columnSpacing: 8
                                Layout.fillWidth: true
                                Field { label: qsTr("Arguments"); text: modelData.arguments; onEdited: value => viewModel.setLaunchField(index, "arguments", value) }
                                Field { label: qsTr("Working directory"); text: modelData.workingDir; onEdited: value => viewModel.setLaunchField(index, "workingDir", value) }
                            }
                        }
                    }
                }
            }

            // Artwork
            TabScroll {
                objectName: "artworkTab"
                // The slots placed by hand in rows of equal cells, like the results below: they
                // come and go with the editor's view model, and a grid layout can be left
                // holding a slot that is already gone.
                Item {
                    id: slots
                    objectName: "artworkSlots"
                    readonly property int columns: editor.narrow ? 2 : 4
                    readonly property int spacing: 8
                    readonly property real slotWidth: (width - (columns - 1) * spacing) / columns
                    readonly property real slotHeight: slotRepeater.count > 0 && slotRepeater.itemAt(0) ? slotRepeater.itemAt(0).implicitHeight : 0
                    readonly property int rows: Math.ceil(slotRepeater.count / columns)
                    Layout.fillWidth: true
                    Layout.preferredHeight: rows > 0 ? rows * (slotHeight + spacing) - spacing : 0
                    Repeater {
                        id: slotRepeater
                        model: viewModel ? viewModel.images : []
                        delegate: ColumnLayout {
                            required property var modelData
                            required property int index
                            spacing: 4
                            x: (index % slots.columns) * (slots.slotWidth + slots.spacing)
                            y: Math.floor(index / slots.columns) * (slots.slotHeight + slots.spacing)
                            width: slots.slotWidth
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 96
                                radius: Theme.controlCornerRadius
                                color: Theme.dark ? "#1A1A1A" : "#E9E9E9"
                                border.color: modelData.changed ? Theme.accent : Theme.cardBorder
                                clip: true
                                Image {
                                    anchors.fill: parent
                                    anchors.margins: 1
                                    source: modelData.source
                                    fillMode: Image.PreserveAspectFit
                                    asynchronous: true
                                }
                                Text {
                                    anchors.centerIn: parent
                                    visible: modelData.source.length === 0
                                    text: qsTr("No picture")
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                }
                            }
                            Text {
                                text: modelData.kindName + (modelData.changed ? " •" : "")
                                color: Theme.textPrimary
                                font.pixelSize: Theme.captionSize
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            RowLayout {
                                spacing: 4
                                Layout.fillWidth: true
                                SmallButton {
                                    text: qsTr("Search")
                                    onClicked: viewModel.refreshSteamGridItemList(modelData.kind)
                                }
                                SmallButton {
                                    text: qsTr("Reset")
                                    enabled: modelData.hasCustom || modelData.changed
                                    onClicked: viewModel.resetImage(modelData.kind)
                                }
                            }
                        }
                    }
                }
                Text {
                    text: viewModel && viewModel.isLoadingSteamGrid ? qsTr("Searching SteamGridDB…")
                          : (viewModel && viewModel.isSteamGridEmpty ? qsTr("No SteamGridDB results") : qsTr("SteamGridDB results: choose one to use it"))
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                // The results, in rows that fill the width; they scroll with the slots above.
                Item {
                    id: results
                    Layout.fillWidth: true
                    Layout.preferredHeight: contentHeight
                    readonly property int count: viewModel ? viewModel.steamGridItems.length : 0
                    readonly property int columns: Math.max(1, Math.floor((width + 10) / (145 + 10)))
                    readonly property real itemHeight: viewModel && viewModel.steamGridKind === 0 ? 250 : 120
                    readonly property real contentHeight: Math.ceil(count / columns) * (itemHeight + 10)
                    Repeater {
                        model: viewModel ? viewModel.steamGridItems : []
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            readonly property var slot: viewModel.gridSlot(index, results.width, Screen.devicePixelRatio)
                            x: slot.x
                            y: Math.floor(index / results.columns) * (results.itemHeight + 10)
                            width: slot.width
                            height: results.itemHeight
                            radius: Theme.controlCornerRadius
                            color: Theme.dark ? "#1A1A1A" : "#E9E9E9"
                            border.color: Theme.cardBorder
                            clip: true
                            Image {
                                anchors.fill: parent
                                source: modelData.thumb
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                            }
                            Text {
                                anchors.left: parent.left
                                anchors.bottom: parent.bottom
                                anchors.margins: 6
                                text: modelData.author
                                color: "#FFFFFF"
                                style: Text.Outline
                                styleColor: "#80000000"
                                font.pixelSize: 11
                            }
                            TapHandler { onTapped: viewModel.applyCustomImage(index) }
                            TapHandler {
                                acceptedButtons: Qt.RightButton
                                onTapped: (point) => {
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

    // Right-click on an artwork result.
    Menu {
        id: artworkMenu
        property int itemIndex: -1
        MenuItem { text: qsTr("Open the original image in a browser"); onTriggered: viewModel.openSteamGridDBImageUrl(artworkMenu.itemIndex) }
        MenuItem { text: qsTr("Open SteamGridDB Web Browsing"); onTriggered: viewModel.openSteamGridDBAppUrl(artworkMenu.itemIndex) }
        MenuItem { text: qsTr("Check out more of this author's work"); onTriggered: viewModel.openSteamGridDBAuthorUrl(artworkMenu.itemIndex) }
    }
}
