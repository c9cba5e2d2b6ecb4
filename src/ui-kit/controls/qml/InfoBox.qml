// SPDX-License-Identifier: GPL-3.0-or-later
// An information box inside a page: the severity's icon and tint, a title and a message, and an
// optional close button (0 information, 1 success, 2 warning, 3 error).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    id: box
    property int severity: 0
    property string title
    property string message
    property bool closable: false
    property bool open: true
    signal closed()

    visible: open
    implicitWidth: 480
    implicitHeight: layout.implicitHeight + 2 * 12
    radius: Theme.controlCornerRadius
    color: Theme.severityBackgrounds[Math.max(0, Math.min(3, severity))]
    border.width: 1
    border.color: Theme.highContrast ? Theme.severityIcons[Math.max(0, Math.min(3, severity))] : Theme.cardBorder

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            implicitWidth: 18
            implicitHeight: 18
            key: ["info", "check", "warning", "error"][Math.max(0, Math.min(3, box.severity))]
            color: Theme.severityIcons[Math.max(0, Math.min(3, box.severity))]
        }
        Label {
            textFormat: Text.PlainText
            visible: text.length > 0
            text: box.title
            color: Theme.textPrimary
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignTop
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: box.message
            color: Theme.textPrimary
            wrapMode: Text.Wrap
        }
        CaptionButton {
            objectName: "infoBoxClose"
            visible: box.closable
            Layout.alignment: Qt.AlignTop
            width: 32
            height: 32
            iconKey: "close"
            onClicked: { box.open = false; box.closed() }
        }
    }
}
