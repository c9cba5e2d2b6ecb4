// SPDX-License-Identifier: GPL-3.0-or-later
// The snackbars of the window's corner: a card per notice with its severity's icon and colour,
// the message and a close button; newest at the bottom.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.Shell

Column {
    id: root
    property var host: null
    spacing: 8
    width: 360

    Repeater {
        model: root.host ? root.host.items : []
        delegate: Rectangle {
            id: card
            required property var modelData
            objectName: "snackbar:" + modelData.id
            width: root.width
            implicitHeight: row.implicitHeight + 24
            height: implicitHeight
            radius: Theme.controlCornerRadius
            color: Theme.severityBackgrounds[modelData.severity]
            border.width: 1
            border.color: Theme.highContrast ? Theme.severityIcons[modelData.severity] : Theme.cardBorder
            RowLayout {
                id: row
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
                    key: ["info", "check", "warning", "error"][card.modelData.severity]
                    color: Theme.severityIcons[card.modelData.severity]
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        visible: text.length > 0
                        text: card.modelData.title
                        color: Theme.textPrimary
                        font.weight: Font.DemiBold
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "snackbarMessage"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: card.modelData.message
                        color: Theme.textPrimary
                        wrapMode: Text.Wrap
                    }
                }
                CaptionButton {
                    Layout.alignment: Qt.AlignTop
                    width: 32
                    height: 32
                    iconKey: "close"
                    text: ""
                    onClicked: root.host.dismiss(card.modelData.id)
                }
            }
        }
    }
}
