// SPDX-License-Identifier: GPL-3.0-or-later
// One installed script in the list: its icon (a spinning ring while busy), name, version, source
// and update badges, description, author, match summary and last check, and its actions: update,
// rules, check for an update, the switch and a menu of the rarer actions. Every action acts on
// this row's own script (`index` in the page's filtered list). The action row moves under the
// text while the card is 720 wide or less.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ScriptCard {
    id: row
    required property var page
    required property int index
    required property string name
    required property string authorName
    required property string authorLine
    required property string describe
    required property string versionDisplay
    required property string sourceLabel
    required property string matchSummary
    required property string matchTooltip
    required property bool isEnabled
    required property bool isUpdate
    required property bool isBusy
    required property string iconUrl
    required property bool hasDescription
    required property bool isExternalMarketSource
    required property string newVersionBadge
    required property string updateStatusText
    required property bool hasUpdateStatusText
    required property bool hasRemoteUpdateLink
    required property bool hasCopyableLink
    required property string updateButtonTooltip
    readonly property bool narrow: width <= 720

    objectName: "scriptRow"
    hoverable: true
    padding: 9
    implicitHeight: grid.implicitHeight + 2 * padding

    GridLayout {
        id: grid
        width: row.innerWidth
        columns: 3
        columnSpacing: 10
        rowSpacing: 6

        // The icon frame.
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            Layout.alignment: Qt.AlignTop
            radius: 8
            clip: true
            color: Theme.paneBackground
            border.width: 1
            border.color: Theme.cardBorder
            Image {
                id: icon
                objectName: "scriptIcon"
                anchors.fill: parent
                anchors.margins: 5
                visible: !row.isBusy && status === Image.Ready
                source: Pictures.remote(row.iconUrl)
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
            }
            Icon {
                anchors.fill: parent
                anchors.margins: 9
                visible: !row.isBusy && icon.status !== Image.Ready
                key: "code"
                color: Theme.accent
            }
            BusyIndicator {
                anchors.centerIn: parent
                width: 20
                height: 20
                running: row.isBusy
                visible: row.isBusy
            }
        }

        // The texts.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Flow {
                Layout.fillWidth: true
                spacing: 6
                // A long name wraps within the row (a word longer than the row breaks).
                Label {
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, parent.width)
                    text: row.name
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                ScriptBadge { text: row.versionDisplay }
                ScriptBadge { text: row.sourceLabel; kind: row.isExternalMarketSource ? "accent" : "" }
                ScriptBadge { visible: row.isUpdate; text: row.newVersionBadge; kind: "update" }
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: row.hasDescription
                text: row.describe
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                ToolTip.visible: descriptionHover.hovered && truncated
                ToolTip.text: row.describe
                HoverHandler { id: descriptionHover }
            }
            Flow {
                Layout.fillWidth: true
                spacing: 10
                Label {
                    textFormat: Text.PlainText
                    objectName: "scriptRowAuthor"
                    width: Math.min(implicitWidth, parent.width)
                    elide: Text.ElideRight
                    text: row.authorLine
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
                Label {
                    textFormat: Text.PlainText
                    text: row.matchSummary
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    ToolTip.visible: matchHover.hovered
                    ToolTip.text: row.matchTooltip
                    HoverHandler { id: matchHover }
                }
                Label {
                    textFormat: Text.PlainText
                    visible: row.hasUpdateStatusText
                    text: row.updateStatusText
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
            }
        }

        // The actions: beside the texts, or on their own line under them.
        Flow {
            id: actions
            objectName: "ScriptCardActions"
            Layout.row: row.narrow ? 1 : 0
            Layout.column: row.narrow ? 0 : 2
            Layout.columnSpan: row.narrow ? 3 : 1
            Layout.leftMargin: row.narrow ? 52 : 0
            Layout.alignment: row.narrow ? Qt.AlignLeft : (Qt.AlignRight | Qt.AlignVCenter)
            Layout.preferredWidth: row.narrow ? -1 : implicitWidth
            spacing: 6
            ScriptButton {
                objectName: "scriptRowUpdate"
                visible: row.isUpdate
                enabled: !row.isBusy
                accent: true
                iconKey: "download"
                iconSize: 13
                text: row.page.text("Script_UpdateNow")
                tip: row.updateButtonTooltip
                onClicked: row.page.updateRow(row.index)
            }
            ScriptButton {
                transparent: true
                iconKey: "list"
                iconSize: 13
                text: row.page.text("Script_ViewRules")
                tip: row.page.text("Script_Inspect_DialogTitleView")
                onClicked: row.page.inspectRow(row.index)
            }
            ScriptButton {
                transparent: true
                enabled: row.hasRemoteUpdateLink
                iconKey: "refresh"
                iconSize: 14
                tip: row.page.text("Script_CheckSingleUpdate")
                onClicked: row.page.checkRow(row.index)
            }
            ToggleSwitch {
                objectName: "scriptRowSwitch"
                checked: row.isEnabled
                onToggleRequested: row.page.setRowEnabled(row.index, !row.isEnabled)
            }
            ScriptButton {
                id: more
                transparent: true
                iconKey: "more"
                iconSize: 15
                onClicked: menu.popup(more, more.width - menu.width, more.height)
                ScriptMenu {
                    id: menu
                    ScriptMenuItem { text: row.page.text("Script_Inspect_DialogTitleView"); onTriggered: row.page.inspectRow(row.index) }
                    ScriptMenuItem { text: row.page.text("Script_CheckSingleUpdate"); enabled: row.hasRemoteUpdateLink; onTriggered: row.page.checkRow(row.index) }
                    ScriptMenuItem {
                        visible: row.isUpdate
                        height: visible ? implicitHeight : 0
                        text: row.updateButtonTooltip
                        onTriggered: row.page.updateRow(row.index)
                    }
                    MenuSeparator {}
                    ScriptMenuItem { text: row.page.text("Script_Edit"); onTriggered: row.page.editRow(row.index) }
                    ScriptMenuItem { text: row.page.text("Script_Refresh"); onTriggered: row.page.refreshRow(row.index) }
                    ScriptMenuItem { text: row.page.text("Script_CopyUpdateLink"); enabled: row.hasCopyableLink; onTriggered: row.page.copyRowLink(row.index) }
                    MenuSeparator {}
                    ScriptMenuItem { text: row.page.text("Delete"); critical: true; onTriggered: row.page.deleteRow(row.index) }
                }
            }
        }
    }
}
