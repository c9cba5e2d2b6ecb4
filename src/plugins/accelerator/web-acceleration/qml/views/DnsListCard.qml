// SPDX-License-Identifier: GPL-3.0-or-later
// The DNS server list of web acceleration as a compact card: the configured servers in order and
// the button that opens the manager. Every card shows the one shared list.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: root
    property var editor
    function t(key, english) { return editor ? editor.text(key, english) : english }
    // A server as written, for the styled line of the list (a typed address may hold "<" or "&").
    function escaped(text) { return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") }
    spacing: 8

    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { textFormat: Text.PlainText; text: root.t("L10nAccel_036", "DNS / DoH servers"); color: Theme.textPrimary; font.pixelSize: Theme.bodySize }
            Text {
                textFormat: Text.PlainText
                text: root.t("L10nAccel_037", "Servers are tried from top to bottom")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
        }
        Item { Layout.fillWidth: true }
        WebButton {
            objectName: "manageDnsButton"
            text: "\u2699  " + root.t("L10nAccel_039", "Add / Manage")
            Accessible.name: root.t("L10nAccel_038", "Add or manage DNS servers")
            onClicked: { root.editor.openManager(); manager.open() }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: Math.min(150, list.contentHeight + 16)
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 8
            clip: true
            interactive: contentHeight > height
            Accessible.name: root.t("L10nAccel_040", "Configured DNS servers")
            model: root.editor ? root.editor.servers : []
            delegate: Text {
                required property string modelData
                width: list.width
                textFormat: Text.StyledText
                text: "<font color='" + Theme.accent + "'>\u25CF</font>&nbsp;&nbsp;" + root.escaped(modelData)
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                elide: Text.ElideRight
                topPadding: 2
                bottomPadding: 2
            }
        }
    }

    Popup {
        id: manager
        parent: root.Window.window ? root.Window.window.contentItem : root
        modal: true
        anchors.centerIn: parent
        width: Math.min(520, (parent ? parent.width : 520) - 40)
        padding: 20
        background: Rectangle { radius: Theme.overlayCornerRadius; color: Theme.dialogBackground; border.color: Theme.dialogBorder }
        contentItem: ColumnLayout {
            spacing: 10
            Component.onCompleted: Theme.applyPalette(this)
            Text {
                textFormat: Text.PlainText
                text: root.t("L10nAccel_127", "Manage DNS / DoH servers")
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }
            DnsListManager { editor: root.editor; Layout.fillWidth: true }
            WebButton {
                Layout.alignment: Qt.AlignRight
                accent: true
                text: root.t("Btn_Text_Complete", "Finish")
                onClicked: manager.close()
            }
        }
    }
}
