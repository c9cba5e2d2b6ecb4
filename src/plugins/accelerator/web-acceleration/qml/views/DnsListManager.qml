// SPDX-License-Identifier: GPL-3.0-or-later
// The manager of the DNS server list: the input with its check, the ordered list with move and
// delete. Every change is saved at once.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: root
    property var editor
    function t(key, english) { return editor ? editor.text(key, english) : english }
    spacing: 8

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: root.t("L10nAccel_003", "Servers are tried from top to bottom. Changes are saved immediately and take effect after restarting acceleration.")
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        wrapMode: Text.WordWrap
    }
    RowLayout {
        Layout.fillWidth: true
        TextField {
            id: address
            objectName: "ServerAddress"
            Layout.fillWidth: true
            placeholderText: root.t("L10nAccel_004", "IPv4, IPv6, or HTTPS DoH address")
            Accessible.name: root.t("L10nAccel_005", "Server address")
            text: root.editor ? root.editor.input : ""
            onTextEdited: root.editor.input = text
            onAccepted: root.editor.add()
            color: Theme.textPrimary
            background: Rectangle { radius: Theme.controlCornerRadius; color: Theme.controlFill; border.color: Theme.controlStroke }
            Component.onCompleted: forceActiveFocus()
        }
        WebButton { accent: true; text: root.t("L10nAccel_006", "Add"); onClicked: root.editor.add() }
    }
    WebButton { text: root.t("L10nAccel_007", "Add system default address"); onClicked: root.editor.addSystemDefault() }
    Text {
        textFormat: Text.PlainText
        objectName: "dnsError"
        Layout.fillWidth: true
        visible: root.editor && root.editor.error.length > 0
        text: root.editor ? root.editor.error : ""
        color: Theme.critical
        wrapMode: Text.WordWrap
    }
    Text { textFormat: Text.PlainText; text: root.t("L10nAccel_008", "Server order"); color: Theme.textPrimary; font.weight: Font.DemiBold }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: Math.max(140, Math.min(240, order.contentHeight + 8))
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        ListView {
            id: order
            anchors.fill: parent
            anchors.margins: 4
            clip: true
            model: root.editor ? root.editor.servers : []
            currentIndex: root.editor ? root.editor.selectedIndex : -1
            delegate: Rectangle {
                required property string modelData
                required property int index
                width: order.width
                height: 30
                radius: Theme.controlCornerRadius
                color: index === order.currentIndex ? Theme.subtleFillHover : "transparent"
                Rectangle {
                    visible: index === order.currentIndex
                    width: 3; height: 16; radius: 1.5
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.accent
                }
                Text { textFormat: Text.PlainText; x: 12; anchors.verticalCenter: parent.verticalCenter; text: modelData; color: Theme.textPrimary }
                MouseArea { anchors.fill: parent; onClicked: root.editor.selectedIndex = index }
            }
        }
    }
    RowLayout {
        WebButton { text: root.t("MoveUp", "Move updawards"); enabled: root.editor && root.editor.canMoveUp; onClicked: root.editor.moveUp() }
        WebButton { text: root.t("MoveDown", "Move downwards"); enabled: root.editor && root.editor.canMoveDown; onClicked: root.editor.moveDown() }
        WebButton { text: root.t("Delete", "Delete"); enabled: root.editor && root.editor.canRemove; onClicked: root.editor.remove() }
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: root.t("L10nAccel_009", "Removing all servers restores the default list. For DoH, use an RFC 8484 binary endpoint (usually /dns-query)")
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        wrapMode: Text.WordWrap
    }
}
