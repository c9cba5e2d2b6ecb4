// SPDX-License-Identifier: GPL-3.0-or-later
// The export page: the protection of the backup, the password twice, and the export button. An
// export without protection asks first.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: root
    property var viewModel
    readonly property bool busy: !!viewModel && viewModel.isExporting
    spacing: 12
    Component.onCompleted: Theme.applyPalette(this)

    Rectangle {
        Layout.fillWidth: true
        Layout.maximumWidth: 640
        implicitHeight: options.implicitHeight + 32
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.color: Theme.cardBorder
        ColumnLayout {
            id: options
            anchors.fill: parent
            anchors.margins: 16
            spacing: 10
            enabled: !root.busy
            CheckBox {
                objectName: "passwordProtection"
                text: qsTr("Protect the backup with a password")
                checked: !!root.viewModel && root.viewModel.hasPasswordProtection
                onToggled: root.viewModel.hasPasswordProtection = checked
            }
            TextField {
                objectName: "password"
                visible: !!root.viewModel && root.viewModel.hasPasswordProtection
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: 256
                placeholderText: qsTr("Password (12 to 256 characters)")
                text: root.viewModel ? root.viewModel.password : ""
                onTextEdited: root.viewModel.password = text
            }
            TextField {
                objectName: "verifyPassword"
                visible: !!root.viewModel && root.viewModel.hasPasswordProtection
                Layout.fillWidth: true
                echoMode: TextInput.Password
                maximumLength: 256
                placeholderText: qsTr("Repeat the password")
                text: root.viewModel ? root.viewModel.verifyPassword : ""
                onTextEdited: root.viewModel.verifyPassword = text
            }
            CheckBox {
                objectName: "localProtection"
                text: qsTr("Protect the backup for this user on this computer")
                checked: !!root.viewModel && root.viewModel.hasLocalProtection
                onToggled: root.viewModel.hasLocalProtection = checked
            }
            Text {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                text: qsTr("A backup bound to this computer cannot be read after moving or reinstalling the system. Keep a password-protected backup without local protection as well.")
            }
        }
    }
    AccentButton {
        objectName: "exportButton"
        text: qsTr("Export")
        enabled: !root.busy
        onClicked: root.viewModel.exportTokens()
    }
    BusyIndicator { running: root.busy; visible: running }
    Item { Layout.fillHeight: true }
}
