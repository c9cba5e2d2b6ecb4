// SPDX-License-Identifier: GPL-3.0-or-later
// Before the partner client is installed: "Download now" goes on with the installation;
// "Custom installation" shows the folder it goes into, with "Select path" to pick another (the
// client goes into a "ZentraAccelerator" folder inside the one picked).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

DialogFrame {
    id: root
    property var ask
    property var texts
    objectName: "pathAskDialog"
    visible: !!ask
    title: texts.t("L10nAccel_054", "Game acceleration")
    dialogWidth: 560
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.minimumWidth: 380
        horizontalAlignment: Text.AlignHCenter
        text: root.texts.t("L10nAccel_041", "Download Zentra Accelerator") + "\n"
              + root.texts.t("L10nAccel_042", "Reduce game latency and improve stability")
        color: Theme.textPrimary
        font.pixelSize: 21
        wrapMode: Text.WordWrap
    }
    // Where the client goes, shown on request.
    Rectangle {
        objectName: "pathSelect"
        Layout.fillWidth: true
        Layout.topMargin: 15
        visible: !!root.ask && root.ask.showPath
        implicitHeight: pathRow.implicitHeight + 24
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        RowLayout {
            id: pathRow
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12
            Icon { implicitWidth: 18; implicitHeight: 18; key: "folder"; color: Theme.textPrimary }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    textFormat: Text.PlainText
                    text: root.texts.t("L10nAccel_043", "Installation path")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "installPath"
                    Layout.fillWidth: true
                    text: root.ask ? root.ask.installPath : ""
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    wrapMode: Text.WrapAnywhere
                }
            }
            PlainButton {
                objectName: "selectPathButton"
                text: root.texts.t("LocalAuth_ExportAuth_SelectPath", "Select path")
                onClicked: root.ask.selectPath()
            }
        }
    }
    Item {
        Layout.fillWidth: true
        implicitHeight: download.implicitHeight + 30
        AccentButton {
            id: download
            objectName: "downloadNowButton"
            anchors.centerIn: parent
            leftPadding: 20
            rightPadding: 20
            topPadding: 10
            bottomPadding: 10
            font.pixelSize: 14
            text: root.texts.t("L10nAccel_044", "Download now")
            onClicked: root.ask.confirm()
        }
        SubtleButton {
            objectName: "customInstallButton"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            // Chevron down while the path is hidden, up while it shows.
            glyph: root.ask && root.ask.showPath ? "chevronUp" : "chevronDown"
            text: root.texts.t("L10nAccel_045", "Custom installation")
            onClicked: root.ask.toggleCustom()
        }
    }
    buttons: [
        PlainButton { padding: 12; text: root.texts.t("Cancel", "Cancel"); onClicked: root.ask.cancel() }
    ]
}
