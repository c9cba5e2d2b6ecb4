// SPDX-License-Identifier: GPL-3.0-or-later
// An information bar of the script page that the user cannot close: the severity's icon and tint,
// a message and an optional action button.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: bar
    property int severity: 0
    property string message
    property string actionText: ""
    property bool actionAccent: false
    property bool actionEnabled: true
    signal action()

    Layout.fillWidth: true
    implicitHeight: Math.max(48, layout.implicitHeight + 16)
    radius: Theme.controlCornerRadius
    color: Theme.severityBackgrounds[severity]
    border.width: 1
    border.color: Theme.highContrast ? Theme.severityIcons[severity] : Theme.cardBorder
    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 8
        spacing: 10
        Icon {
            implicitWidth: 18
            implicitHeight: 18
            key: ["info", "check", "warning", "error"][bar.severity]
            color: Theme.severityIcons[bar.severity]
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: bar.message
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
        ScriptButton {
            visible: bar.actionText.length > 0
            accent: bar.actionAccent
            enabled: bar.actionEnabled
            text: bar.actionText
            onClicked: bar.action()
        }
    }
}
