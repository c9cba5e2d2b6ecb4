// SPDX-License-Identifier: GPL-3.0-or-later
// Steam's family library sharing on this computer: the lenders in the order Steam uses their
// libraries, each with a switch, dragged to another place and removed after a question.
// Nothing is written before Save; after it, the dialog asks whether to restart Steam.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: dialog
    required property var model
    signal closed()
    property int removing: -1

    color: Theme.smokeFill
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
    Component.onCompleted: Theme.applyPalette(this)

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        height: Math.min(parent.height - 48, column.implicitHeight + 40)
        radius: Theme.overlayCornerRadius
        color: Theme.dialogBackground
        border.color: Theme.dialogBorder

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            Text {
                textFormat: Text.PlainText
                objectName: "familySharingTitle"
                Layout.fillWidth: true
                text: Texts.text("AccountChange_Title", "Home Shared Library Management")
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }

            Text {
                textFormat: Text.PlainText
                objectName: "familySharingEmpty"
                Layout.fillWidth: true
                visible: dialog.model !== null && dialog.model.isEmpty
                text: Texts.text("SteamAccountPage_ShareEmpt")
                color: Theme.textSecondary
                font.pixelSize: Theme.bodySize
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }

            ListView {
                id: list
                objectName: "familySharingList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 350
                implicitHeight: Math.min(contentHeight, 360)
                clip: true
                spacing: 5
                model: dialog.model ? dialog.model.entries : []
                // An entry is dragged onto another one to move it there: dropped on the upper half
                // it goes before that entry, on the lower half after it.
                delegate: DropArea {
                    id: slot
                    objectName: "shareSlot"
                    required property var modelData
                    required property int index
                    readonly property bool after: drag.y > height / 2
                    width: list.width
                    height: 64
                    z: row.Drag.active ? 10 : 0
                    keys: ["lumora-family-share"]
                    onDropped: drop => {
                        const source = drop.source
                        if (source && source !== row && source.index !== undefined)
                            dialog.model.moveOnto(source.index, slot.index, slot.after)
                    }

                    Rectangle {
                        objectName: "shareDropMarker"
                        visible: slot.containsDrag && !!slot.drag.source && slot.drag.source !== row
                        x: 5
                        y: slot.after ? slot.height - 1 : -4
                        width: slot.width - 10
                        height: 3
                        radius: 1.5
                        color: Theme.accent
                    }

                    Rectangle {
                        id: row
                        readonly property var modelData: slot.modelData
                        readonly property int index: slot.index
                        width: slot.width
                        height: slot.height
                        radius: Theme.controlCornerRadius
                        color: Theme.cardBackground
                        border.color: Theme.cardBorder
                        opacity: Drag.active ? 0.85 : (modelData.enabled ? 1.0 : 0.6)
                        Drag.source: row
                        Drag.keys: ["lumora-family-share"]
                        Drag.hotSpot.x: width / 2
                        Drag.hotSpot.y: height / 2
                        DragHandler {
                            objectName: "shareMover"
                            xAxis.enabled: false
                            grabPermissions: PointerHandler.CanTakeOverFromAnything
                            // The drag starts and ends with the handler (dropped while still active,
                            // so that the entry under it gets the drop).
                            onActiveChanged: {
                                const moved = target
                                if (active) {
                                    moved.Drag.active = true
                                    return
                                }
                                moved.Drag.drop()
                                moved.Drag.active = false
                                moved.y = 0
                            }
                        }

                        RowLayout {
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 10
                            Rectangle {
                                implicitWidth: 48
                                implicitHeight: 48
                                radius: 4
                                color: Theme.accent
                                clip: true
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    visible: avatar.status !== Image.Ready
                                    text: row.modelData.nickname !== "" ? row.modelData.nickname.charAt(0).toUpperCase() : "?"
                                    color: Theme.accentText
                                    font.pixelSize: 20
                                    font.weight: Font.DemiBold
                                }
                                Image {
                                    id: avatar
                                    anchors.fill: parent
                                    source: Pictures.remote(row.modelData.avatar)
                                    fillMode: Image.PreserveAspectCrop
                                    asynchronous: true
                                    visible: status === Image.Ready
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    textFormat: Text.PlainText
                                    Layout.fillWidth: true
                                    text: row.modelData.nickname !== "" ? row.modelData.nickname : Texts.text("GameAccount_UnknownAccount")
                                    color: Theme.textPrimary
                                    font.pixelSize: Theme.bodySize
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    text: row.modelData.lastUsed
                                    color: Theme.textSecondary
                                    font.pixelSize: Theme.captionSize
                                }
                            }
                            ToggleSwitch {
                                objectName: "shareEnabled" + row.index
                                styleClass: "OnlySwitch"
                                checked: row.modelData.enabled
                                onToggleRequested: dialog.model.setEnabled(row.index, !checked)
                            }
                            Button {
                                id: moreButton
                                objectName: "shareMore" + row.index
                                text: "⋯"
                                flat: true
                                implicitWidth: 32
                                onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
                                Menu {
                                    id: moreMenu
                                    Component.onCompleted: Theme.applyPalette(this)
                                    // Kept inside the window with the flyouts' gap to its edges.
                                    margins: 8
                                    MenuItem { text: Texts.text("L10nGames_DragToSort"); enabled: false }
                                    MenuSeparator {}
                                    MenuItem { text: Texts.text("GameList_Saves_Delete"); onTriggered: dialog.removing = row.index }
                                }
                            }
                        }
                    }
                }
            }

            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.maximumWidth: 520
                text: Texts.text("GameAccount_SharedLibrariesAreUsedFromTop")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                AccentButton {
                    objectName: "familySharingSave"
                    text: Texts.text("Save")
                    onClicked: dialog.model.save()
                }
                AccentButton {
                    accented: false
                    text: Texts.text("GameList_Saves_Cancel")
                    onClicked: dialog.closed()
                }
            }
        }
    }

    // A question over the dialog: removing an entry, or restarting Steam after the save.
    component Question: Rectangle {
        id: question
        property string text: ""
        signal answered(bool ok)
        anchors.fill: parent
        color: Theme.smokeFill
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            height: questionColumn.implicitHeight + 40
            radius: Theme.overlayCornerRadius
            color: Theme.dialogBackground
            border.color: Theme.dialogBorder
            ColumnLayout {
                id: questionColumn
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
                Label {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: question.text
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    AccentButton { text: Texts.text("OK"); onClicked: question.answered(true) }
                    AccentButton { accented: false; text: Texts.text("GameList_Saves_Cancel"); onClicked: question.answered(false) }
                }
            }
        }
    }

    Question {
        objectName: "removeShareQuestion"
        visible: dialog.removing >= 0
        text: Texts.text("Steam_Share_RemoveShare")
        onAnswered: (ok) => {
            const index = dialog.removing
            dialog.removing = -1
            if (ok)
                dialog.model.remove(index)
        }
    }

    Question {
        objectName: "restartSteamQuestion"
        visible: dialog.model !== null && dialog.model.askRestart
        text: Texts.text("AccountChange_RestartSteam")
        onAnswered: (ok) => {
            if (ok)
                dialog.model.restartSteam()
            else
                dialog.model.keepSteamRunning()
            dialog.closed()
        }
    }
}
