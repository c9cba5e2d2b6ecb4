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
        }
        SegmentBar {
            id: tabs
            objectName: "editTabs"
            labels: [qsTr("Basic info"), qsTr("Launch options"), qsTr("Artwork")]
            // The view model's tab 1 is the artwork (its pictures load when it is first shown).
            onCurrentIndexChanged: if (viewModel) viewModel.draftTabIndex = currentIndex === 2 ? 1 : (currentIndex === 1 ? 2 : 0)
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            // Basic info
            ColumnLayout {
                spacing: 10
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
                RowLayout {
                    spacing: 12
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
                RowLayout {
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
                Item { Layout.fillHeight: true }
            }

            // Launch options
            ColumnLayout {
                spacing: 8
                RowLayout {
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
                                Text {
                                    text: "#" + (index + 1)
                                    color: Theme.textSecondary
                                    Layout.fillWidth: true
                                }
                                Button { text: "↑"; flat: true; onClicked: viewModel.upLaunchItem(index) }
                                Button { text: "↓"; flat: true; onClicked: viewModel.downLaunchItem(index) }
                                Button { text: qsTr("Delete"); flat: true; onClicked: viewModel.deleteLaunchItem(index) }
                            }
                            RowLayout {
                                Field { label: qsTr("Name"); text: modelData.label; onEdited: value => viewModel.setLaunchField(index, "label", value) }
                                Field { label: qsTr("Platform"); text: modelData.platform; onEdited: value => viewModel.setLaunchField(index, "platform", value) }
                            }
                            Field { label: qsTr("Executable"); text: modelData.executable; onEdited: value => viewModel.setLaunchField(index, "executable", value) }
                            RowLayout {
                                Field { label: qsTr("Arguments"); text: modelData.arguments; onEdited: value => viewModel.setLaunchField(index, "arguments", value) }
                                Field { label: qsTr("Working directory"); text: modelData.workingDir; onEdited: value => viewModel.setLaunchField(index, "workingDir", value) }
                            }
                        }
                    }
                }
            }

            // Artwork
            ColumnLayout {
                spacing: 8
                RowLayout {
                    spacing: 8
                    Layout.fillWidth: true
                    Repeater {
                        model: viewModel ? viewModel.images : []
                        delegate: ColumnLayout {
                            required property var modelData
                            spacing: 4
                            Layout.fillWidth: true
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
                            }
                            RowLayout {
                                Button {
                                    text: qsTr("Search")
                                    flat: true
                                    onClicked: viewModel.refreshSteamGridItemList(modelData.kind)
                                }
                                Button {
                                    text: qsTr("Reset")
                                    flat: true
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
                }
                Flickable {
                    id: results
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    ScrollBar.vertical: ScrollBar {}
                    readonly property int count: viewModel ? viewModel.steamGridItems.length : 0
                    readonly property int columns: Math.max(1, Math.floor((width + 10) / (145 + 10)))
                    readonly property real itemHeight: viewModel && viewModel.steamGridKind === 0 ? 250 : 120
                    contentHeight: Math.ceil(count / columns) * (itemHeight + 10)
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
