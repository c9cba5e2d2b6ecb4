// SPDX-License-Identifier: GPL-3.0-or-later
// The notices flyout: the web service's official notices with an unread dot, the title, the date
// and the start of the text; a click opens the notice's link. "No notifications" while there are
// none. Only the rows in sight are laid out, each text at most two lines.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: root
    // The notice service (notices, count, openNotice).
    property var noticeService
    readonly property int noticeCount: noticeService ? noticeService.count : 0
    // The flyout that holds it gives the size; the list scrolls within it.
    implicitWidth: 400
    implicitHeight: noticeCount === 0 ? emptyText.implicitHeight + 40 : 520
    Component.onCompleted: Theme.applyPalette(root)

    Text {
        id: emptyText
        objectName: "emptyText"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: root.noticeCount === 0
        text: Texts.text("L10nApp_NoNotifications")
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
        font.bold: true
    }

    ListView {
        id: list
        objectName: "notices"
        anchors.fill: parent
        visible: root.noticeCount > 0
        spacing: 3
        clip: true
        model: root.noticeService ? root.noticeService.notices : null
        delegate: ItemDelegate {
            id: notice
            required property int index
            required property string title
            required property string content
            required property string pushTime
            required property bool unread
            width: ListView.view.width
            padding: 10
            background: Rectangle {
                radius: Theme.controlCornerRadius
                color: notice.pressed ? Theme.subtleFillPressed : (notice.hovered ? Theme.subtleFillHover : "transparent")
            }
            onClicked: root.noticeService.openNotice(notice.index)
            contentItem: ColumnLayout {
                spacing: 2
                RowLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Rectangle {
                        objectName: "unreadDot"
                        visible: notice.unread
                        width: 8
                        height: 8
                        radius: 4
                        color: Theme.severityIcons[3]
                        Layout.alignment: Qt.AlignVCenter
                        Layout.rightMargin: 3
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: notice.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        Layout.fillWidth: true
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: notice.pushTime
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
                Text {
                    textFormat: Text.PlainText
                    text: notice.content
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    Layout.fillWidth: true
                }
            }
        }
    }
}
