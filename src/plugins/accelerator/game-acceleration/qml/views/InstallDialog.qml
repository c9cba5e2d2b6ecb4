// SPDX-License-Identifier: GPL-3.0-or-later
// The partner client's download and installation: progress and text, and a Close button that
// always ends the dialog.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

DialogFrame {
    id: root
    property var dialog
    property var texts
    objectName: "installDialog"
    visible: !!dialog && dialog.isOpen
    title: dialog ? dialog.title : ""
    Text {
        textFormat: Text.PlainText
        text: root.dialog ? root.dialog.subHeader : ""
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
    }
    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: root.dialog ? root.dialog.content : ""
        color: Theme.textSecondary
        font.pixelSize: Theme.bodySize
        wrapMode: Text.WordWrap
    }
    ProgressBar {
        Layout.fillWidth: true
        from: 0
        to: 100
        value: root.dialog ? root.dialog.progress : 0
        indeterminate: !!root.dialog && root.dialog.indeterminate
        palette.dark: Theme.accent
    }
    buttons: [
        PlainButton {
            padding: 12
            text: root.texts.t("Close", "Close")
            onClicked: root.dialog.close()
        }
    ]
}
