// SPDX-License-Identifier: GPL-3.0-or-later
// One user script that the running accelerator injects: its icon (the script symbol when it has
// none or it does not load), its name on one line, author and version, and two lines of its
// description; the card's tool tip holds the name and description as the view model gives them
// (cut at a readable length, as the scripts page shows them), which the card may cut further.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: card
    property var script
    readonly property string describe: script && script.describe ? script.describe : ""
    readonly property string name: script && script.name ? script.name : ""
    readonly property string tip: describe.length > 0 ? name + "\n" + describe : name

    objectName: "activeScriptCard"
    width: 280
    implicitHeight: content.implicitHeight + 24
    radius: Theme.controlCornerRadius
    color: Theme.cardBackground
    border.color: Theme.cardBorder

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && card.tip.length > 0
    ToolTip.text: card.tip
    ToolTip.delay: 500

    RowLayout {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 40
            implicitHeight: 40
            radius: 6
            color: Theme.controlFill
            border.color: Theme.cardBorder
            clip: true
            Image {
                id: icon
                objectName: "scriptIcon"
                anchors.fill: parent
                anchors.margins: 5
                source: card.script && card.script.iconUrl ? Pictures.remote(card.script.iconUrl) : ""
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                asynchronous: true
                visible: status === Image.Ready
            }
            Icon {
                objectName: "scriptIconFallback"
                anchors.fill: parent
                anchors.margins: 9
                visible: icon.status !== Image.Ready
                key: "code"
                color: Theme.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 3
            Text {
                textFormat: Text.PlainText
                objectName: "scriptName"
                Layout.fillWidth: true
                text: card.name
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                objectName: "scriptAuthor"
                Layout.fillWidth: true
                text: card.script ? card.script.authorName + " \u00B7 " + card.script.version : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideRight
            }
            Text {
                textFormat: Text.PlainText
                objectName: "scriptDescribe"
                Layout.fillWidth: true
                text: card.describe
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }
}
