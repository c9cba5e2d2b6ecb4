// SPDX-License-Identifier: GPL-3.0-or-later
// The area and server picker of one game: a header with the game and the current choice, a
// filter, the areas as tiles and, when the chosen area has servers, a pane of its servers beside
// them (the areas then keep 224 of the width). Its buttons save and accelerate, save only (when
// offered) or cancel; the save buttons only while the choice can be confirmed.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

DialogFrame {
    id: root
    property var picker
    property var texts
    readonly property var game: picker ? picker.xunYouGame : null
    objectName: "regionPicker"
    visible: !!picker
    title: picker ? picker.title : ""
    dialogWidth: 720
    // The picker's own height follows the window: 220 less, within 300 to 450.
    dialogHeight: Math.max(300, Math.min(450, (parent ? parent.height : 0) - 220)) + 150

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
    }
    component PaneHeader: Rectangle {
        property alias text: label.text
        Layout.fillWidth: true
        implicitHeight: label.implicitHeight + 14
        color: Theme.dark ? "#2E2E2E" : "#F9F9F9"
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.cardBorder }
        Caption { id: label; x: 10; anchors.verticalCenter: parent.verticalCenter; font.weight: Font.DemiBold }
    }
    // One tile of an area or a server: accent border, check mark (and, for areas, an accent bar)
    // when chosen.
    component Tile: Rectangle {
        id: tile
        property string name
        property string detail
        property bool chosen
        property bool bar
        signal picked()
        implicitHeight: tileRow.implicitHeight + 18
        implicitWidth: tileRow.implicitWidth + 24
        radius: Theme.controlCornerRadius
        color: chosen ? (Theme.dark ? "#0FFFFFFF" : "#09000000") : (tileHover.hovered ? (Theme.dark ? "#323232" : "#F9F9F9") : Theme.cardBackground)
        border.color: chosen ? Theme.accent : (tileHover.hovered ? Theme.controlStroke : Theme.cardBorder)
        HoverHandler { id: tileHover; cursorShape: Qt.PointingHandCursor }
        TapHandler { onTapped: tile.picked() }
        ToolTip.visible: tileHover.hovered && nameText.truncated
        ToolTip.text: name
        Rectangle {
            visible: tile.bar && tile.chosen
            x: 2
            anchors.verticalCenter: parent.verticalCenter
            width: 3
            height: 16
            radius: 2
            color: Theme.accent
        }
        RowLayout {
            id: tileRow
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            spacing: 8
            Text {
                id: nameText
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: tile.name
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                elide: Text.ElideRight
            }
            Caption { visible: tile.detail.length > 0; text: tile.detail }
            Icon { visible: tile.chosen; key: "check"; implicitWidth: 12; implicitHeight: 12; color: Theme.accent }
        }
    }

    // Header: the game and the choice so far.
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: header.implicitHeight + 16
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        RowLayout {
            id: header
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 10
            GameIcon {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: 7
                source: root.game ? Pictures.remote(root.game.bestIconUrl) : ""
                name: root.game ? root.game.name : ""
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    objectName: "pickerGameName"
                    Layout.fillWidth: true
                    text: root.game ? root.game.name : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Caption {
                    objectName: "selectionSummary"
                    Layout.fillWidth: true
                    text: root.picker ? root.picker.selectionSummaryText : ""
                    elide: Text.ElideRight
                }
            }
        }
    }

    SearchBox {
        objectName: "pickerSearch"
        Layout.fillWidth: true
        placeholderText: root.texts.t("GameAccelerator_AreaPicker_SearchPlaceholder", "Filter regions or nodes...")
        text: root.picker ? root.picker.searchText : ""
        onTextEdited: root.picker.searchText = text
        onCleared: root.picker.clearSearch()
    }

    RowLayout {
        objectName: "PickerSplitGrid"
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 10
        readonly property bool hasServers: !!root.picker && root.picker.showServersPane

        // Areas: the whole width, or 224 beside the servers.
        Rectangle {
            objectName: "AreasPane"
            Layout.fillHeight: true
            Layout.fillWidth: !parent.hasServers
            Layout.preferredWidth: parent.hasServers ? 224 : -1
            radius: Theme.controlCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            clip: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0
                PaneHeader { text: root.texts.t("GameAccelerator_AreaPicker_AreasHeader", "Regions") }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Flickable {
                        objectName: "areaList"
                        anchors.fill: parent
                        visible: !!root.picker && root.picker.hasFilteredAreas
                        contentHeight: areaFlow.implicitHeight + 10
                        clip: true
                        ScrollBar.vertical: ScrollBar {}
                        Flow {
                            id: areaFlow
                            x: 8
                            y: 8
                            width: parent.width - 10
                            spacing: 6
                            Repeater {
                                model: root.picker ? root.picker.filteredAreas : []
                                delegate: Tile {
                                    required property int index
                                    required property var modelData
                                    width: Math.min(194, areaFlow.width - 6)
                                    name: modelData.name
                                    detail: modelData.servers.length > 0 ? String(modelData.servers.length) : ""
                                    bar: true
                                    chosen: !!root.picker && root.picker.selectedAreaIndex === index
                                    onPicked: root.picker.selectedAreaIndex = index
                                }
                            }
                        }
                    }
                    Caption {
                        anchors.centerIn: parent
                        width: parent.width - 24
                        visible: !!root.picker && !root.picker.hasFilteredAreas
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.texts.t("GameAccelerator_AreaPicker_NoMatch", "No matching regions or nodes")
                    }
                }
            }
        }

        // Servers of the chosen area.
        Rectangle {
            objectName: "ServersPane"
            visible: parent.hasServers
            Layout.fillHeight: true
            Layout.fillWidth: true
            radius: Theme.controlCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            clip: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 1
                spacing: 0
                PaneHeader { text: root.picker ? root.picker.serversHeaderText : "" }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Flickable {
                        objectName: "serverList"
                        anchors.fill: parent
                        visible: !!root.picker && root.picker.hasFilteredServers
                        contentHeight: serverFlow.implicitHeight + 10
                        clip: true
                        ScrollBar.vertical: ScrollBar {}
                        Flow {
                            id: serverFlow
                            x: 8
                            y: 8
                            width: parent.width - 10
                            spacing: 6
                            Repeater {
                                model: root.picker ? root.picker.filteredServers : []
                                delegate: Tile {
                                    required property int index
                                    required property string modelData
                                    width: Math.min(Math.max(180, implicitWidth), serverFlow.width - 6)
                                    name: modelData
                                    chosen: !!root.picker && root.picker.selectedServerIndex === index
                                    onPicked: root.picker.selectedServerIndex = index
                                }
                            }
                        }
                    }
                    Caption {
                        anchors.centerIn: parent
                        width: parent.width - 32
                        visible: !!root.picker && root.picker.showEmptyServersSearch
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: root.texts.t("GameAccelerator_AreaPicker_NoMatch", "No matching regions or nodes")
                    }
                }
            }
        }
    }

    buttons: [
        AccentButton {
            objectName: "pickerAccelerate"
            enabled: !!root.picker && root.picker.canConfirm
            padding: 12
            text: root.texts.t("GameAccelerator_AreaPicker_ConfirmAccelerate", "Save & Accelerate")
            onClicked: root.picker.complete(2)
        },
        PlainButton {
            objectName: "pickerSaveOnly"
            visible: !!root.picker && root.picker.allowSaveOnly
            enabled: !!root.picker && root.picker.canConfirm
            text: root.texts.t("GameAccelerator_AreaPicker_SaveOnly", "Save Region Only")
            onClicked: root.picker.complete(1)
        },
        PlainButton {
            objectName: "pickerCancel"
            padding: 12
            text: root.texts.t("Cancel", "Cancel")
            onClicked: root.picker.complete(0)
        }
    ]
}
