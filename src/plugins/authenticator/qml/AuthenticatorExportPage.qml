// SPDX-License-Identifier: GPL-3.0-or-later
// The export page: the protection of the backup, the password twice, and the export button. An
// export without protection asks first.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    readonly property bool busy: !!viewModel && viewModel.isExporting
    Component.onCompleted: Theme.applyPalette(this)

    ColumnLayout {
        width: parent.width
        spacing: 12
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
                    text: Texts.text("LocalAuth_ExportPasswordProtect")
                    checked: !!root.viewModel && root.viewModel.hasPasswordProtection
                    onToggled: root.viewModel.hasPasswordProtection = checked
                }
                TextField {
                    objectName: "password"
                    visible: !!root.viewModel && root.viewModel.hasPasswordProtection
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    revealPasswordButton: true
                    maximumLength: 256
                    placeholderText: Texts.text("LocalAuth_ExportPassword")
                    text: root.viewModel ? root.viewModel.password : ""
                    onTextEdited: root.viewModel.password = text
                }
                TextField {
                    objectName: "verifyPassword"
                    visible: !!root.viewModel && root.viewModel.hasPasswordProtection
                    Layout.fillWidth: true
                    echoMode: TextInput.Password
                    revealPasswordButton: true
                    maximumLength: 256
                    placeholderText: Texts.text("LocalAuth_ExportRepeatPassword")
                    text: root.viewModel ? root.viewModel.verifyPassword : ""
                    onTextEdited: root.viewModel.verifyPassword = text
                }
                CheckBox {
                    objectName: "localProtection"
                    text: Texts.text("LocalAuth_ExportLocalProtect")
                    checked: !!root.viewModel && root.viewModel.hasLocalProtection
                    onToggled: root.viewModel.hasLocalProtection = checked
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                    text: Texts.text("LocalAuth_ExportLocalProtectTip")
                }
            }
        }
        AccentButton {
            objectName: "exportButton"
            text: Texts.text("Export")
            enabled: !root.busy
            onClicked: root.viewModel.exportTokens()
        }
        BusyIndicator { running: root.busy; visible: running }
    }
}
