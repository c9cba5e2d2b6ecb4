// SPDX-License-Identifier: GPL-3.0-or-later
// One pending confirmation: its selection, icon, type and headline, time, what is given and
// received with the item pictures, Steam's warning, and its accept and reject buttons.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: row
    property var item
    property var page
    readonly property bool canChange: !!page && page.canChangeConfirmations
    // Where the row is narrow the buttons go under the texts, side by side, so that they stay
    // inside the window.
    readonly property bool narrow: width < 520
    Layout.fillWidth: true
    implicitHeight: Math.max(content.implicitHeight,
                             texts.implicitHeight + (narrow ? buttons.implicitHeight + content.rowSpacing : 0)) + 24
    radius: Theme.controlCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder
    border.width: 1

    GridLayout {
        id: content
        x: 12
        y: 12
        width: row.width - 24
        columns: row.narrow ? 1 : 2
        columnSpacing: 12
        rowSpacing: 8
        RowLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 12
            CheckBox {
                objectName: "selected"
                Layout.alignment: Qt.AlignTop
                checked: row.item ? row.item.isSelected : false
                enabled: row.canChange
                onToggled: row.item.isSelected = checked
            }
            Image {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                source: row.item && row.item.icon.length > 0 ? Pictures.remote(row.item.icon) : ""
                fillMode: Image.PreserveAspectFit
                Rectangle {
                    anchors.fill: parent
                    visible: parent.status !== Image.Ready
                    radius: 4
                    color: Theme.paneBackground
                }
            }
            Column {
                id: texts
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    width: texts.width
                    elide: Text.ElideRight
                    text: row.item ? row.item.typeNameText : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                }
                GuardText {
                    width: texts.width
                    text: row.item ? Qt.formatDateTime(row.item.createTime, "yyyy-MM-dd HH:mm") : ""
                    secondary: true
                }
                GuardText {
                    width: texts.width
                    text: row.item ? row.item.sendSummary : ""
                    visible: text.length > 0
                }
                Flow {
                    width: texts.width
                    spacing: 4
                    visible: !!row.item && row.item.sendItemImageUrls.length > 0
                    Repeater {
                        model: row.item ? row.item.sendItemImageUrls : []
                        Image { width: 40; height: 40; source: Pictures.remote(modelData); fillMode: Image.PreserveAspectFit }
                    }
                }
                GuardText {
                    width: texts.width
                    text: row.item ? row.item.receiveSummary : ""
                    visible: text.length > 0
                }
                Flow {
                    width: texts.width
                    spacing: 4
                    visible: !!row.item && row.item.receiveItemImageUrls.length > 0
                    Repeater {
                        model: row.item ? row.item.receiveItemImageUrls : []
                        Image { width: 40; height: 40; source: Pictures.remote(modelData); fillMode: Image.PreserveAspectFit }
                    }
                }
                GuardText {
                    width: texts.width
                    visible: !!row.item && row.item.hasDetailLoadError
                    text: Texts.text("SteamTradeDetailLoadError")
                    secondary: true
                }
                Rectangle {
                    visible: !!row.item && row.item.warn.length > 0
                    width: texts.width
                    height: warning.implicitHeight + 12
                    radius: 4
                    color: Theme.dark ? "#433519" : "#FFF4CE"
                    GuardText {
                        id: warning
                        x: 8
                        y: 6
                        width: parent.width - 16
                        text: row.item ? row.item.warn.trim() : ""
                    }
                }
            }
        }
        GridLayout {
            id: buttons
            objectName: "tradeButtons"
            columns: row.narrow ? 2 : 1
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: row.narrow
            Layout.preferredWidth: row.narrow ? -1 : 150
            columnSpacing: 6
            rowSpacing: 6
            // Steam names the buttons: their labels are plain text too.
            AccentButton {
                id: acceptButton
                accented: false
                objectName: "accept"
                Layout.fillWidth: true
                text: row.item && row.item.accept.length > 0 ? row.item.accept : Texts.text("LocalAuth_Accept")
                enabled: row.canChange
                onClicked: row.page.confirmTrade(row.item)
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: acceptButton.text
                    font: acceptButton.font
                    color: acceptButton.foreground
                    opacity: acceptButton.enabled ? 1 : 0.4
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
            AccentButton {
                id: rejectButton
                accented: false
                objectName: "reject"
                Layout.fillWidth: true
                text: row.item && row.item.cancel.length > 0 ? row.item.cancel : Texts.text("LocalAuth_Reject")
                enabled: row.canChange
                onClicked: row.page.cancelTrade(row.item)
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: rejectButton.text
                    font: rejectButton.font
                    color: rejectButton.foreground
                    opacity: rejectButton.enabled ? 1 : 0.4
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
            }
        }
    }
}
