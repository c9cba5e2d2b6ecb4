// SPDX-License-Identifier: GPL-3.0-or-later
// Where the partner client is installed: a parent folder, shown with "ZentraAccelerator" added.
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
    Text {
        Layout.fillWidth: true
        text: root.texts.t("GameAccelerator_InstallFolderQuestion", "The partner client is needed for game acceleration. Choose where to install it:")
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        wrapMode: Text.WordWrap
    }
    TextField {
        Layout.fillWidth: true
        text: root.ask ? root.ask.parentFolder : ""
        onTextEdited: root.ask.parentFolder = text
    }
    Text {
        Layout.fillWidth: true
        text: root.ask ? root.ask.installFolder : ""
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        elide: Text.ElideMiddle
    }
    buttons: [
        AccentButton { padding: 12; text: root.texts.t("OK", "OK"); onClicked: root.ask.confirm() },
        PlainButton { padding: 12; text: root.texts.t("Cancel", "Cancel"); onClicked: root.ask.cancel() }
    ]
}
