// SPDX-License-Identifier: GPL-3.0-or-later
// A modal dialog over the page: a title, an optional header line, the content and a row of
// buttons. `accepted` and `rejected` tell which button closed it; the owner drops the dialog's
// view model then.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell
import Lumora.GameList.ViewModels

Popup {
    id: dialog
    property string title
    property string headerText
    property string acceptText
    property string rejectText: GameListTexts.text("Cancel", "Cancel")
    property bool acceptEnabled: true
    default property alias content: body.data
    signal accepted()
    signal rejected()

    modal: true
    focus: true
    // Opened and closed by its owner's binding to `visible` only (a close of its own would end
    // that binding).
    closePolicy: Popup.NoAutoClose
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    // On a small window the dialog keeps a thinner edge of the page around it.
    readonly property int edge: parent && (parent.width < 600 || parent.height < 560) ? 16 : 48
    width: Math.min(parent ? parent.width - edge : 800, 920)
    height: Math.min(parent ? parent.height - edge : 700, 760)
    padding: 0
    Component.onCompleted: Theme.applyPalette(contentItem)

    background: Rectangle {
        color: Theme.dialogBackground
        border.color: Theme.dialogBorder
        radius: Theme.overlayCornerRadius
    }
    contentItem: ColumnLayout {
        spacing: 0
        Text {
            text: dialog.title
            color: Theme.textPrimary
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 8
        }
        Text {
            objectName: "dialogHeader"
            visible: text.length > 0
            text: dialog.headerText
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 8
        }
        Item {
            id: body
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 64
            color: Theme.dialogFooterBackground
            radius: Theme.overlayCornerRadius
            RowLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Item { Layout.fillWidth: true }
                AccentButton {
                    objectName: "dialogAccept"
                    visible: dialog.acceptText.length > 0
                    text: dialog.acceptText
                    enabled: dialog.acceptEnabled

                    onClicked: dialog.accepted()
                }
                Button {
                    objectName: "dialogReject"
                    visible: dialog.rejectText.length > 0
                    text: dialog.rejectText
                    onClicked: dialog.rejected()
                }
            }
        }
    }
}
