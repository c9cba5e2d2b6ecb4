// SPDX-License-Identifier: GPL-3.0-or-later
// A modal task dialog over the page: smoke over the page, a card with the title, an optional
// header line, the content (laid out in a column) and a footer of buttons. The footer holds an
// accept and a reject button when their texts are set, and the items given as `buttons`.
// `accepted` and `rejected` tell which button closed it. It is opened and closed by its owner's
// binding to `visible` only (a close of its own would end that binding).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lumora.Controls

Popup {
    id: dialog
    property string title
    property string headerText
    property string acceptText
    property string rejectText
    property bool acceptEnabled: true
    // The card's width and height; a height of -1 fits the content.
    property int dialogWidth: 560
    property int dialogHeight: -1
    default property alias content: body.data
    property alias buttons: extraButtons.data
    signal accepted()
    signal rejected()

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    // On a small window the dialog keeps a thinner edge of the page around it.
    readonly property int edge: parent && (parent.width < 600 || parent.height < 560) ? 16 : 48
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: Math.min(dialogWidth, parent ? parent.width - edge : dialogWidth)
    height: Math.min(dialogHeight > 0 ? dialogHeight : column.implicitHeight + 2, parent ? parent.height - edge : 10000)
    padding: 0
    enter: Transition {
        // A fade only: the card keeps its size and place while it opens.
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 167; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 83 }
    }
    Component.onCompleted: Theme.applyPalette(contentItem)

    T.Overlay.modal: Rectangle { color: Theme.smokeFill }
    background: Rectangle {
        color: Theme.dialogBackground
        border.color: Theme.dialogBorder
        radius: Theme.overlayCornerRadius
    }
    contentItem: ColumnLayout {
        id: column
        spacing: 0
        clip: true
        StyledText {
            textStyle: "Subtitle"
            text: dialog.title
            color: Theme.textPrimary
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.bottomMargin: 8
        }
        StyledText {
            objectName: "dialogHeader"
            visible: text.length > 0
            text: dialog.headerText
            color: Theme.textSecondary
            maximumLineCount: 2
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
        }
        ColumnLayout {
            id: body
            spacing: 10
            Layout.fillWidth: true
            Layout.fillHeight: dialog.dialogHeight > 0
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 1
            implicitHeight: footer.implicitHeight + 32
            color: Theme.dialogFooterBackground
            radius: Theme.overlayCornerRadius - 1
            // Square at the top, round at the bottom like the card.
            Rectangle {
                width: parent.width
                height: parent.radius
                color: parent.color
            }
            RowLayout {
                id: footer
                anchors.right: parent.right
                anchors.left: parent.left
                anchors.margins: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Item { Layout.fillWidth: true }
                RowLayout {
                    id: extraButtons
                    spacing: 8
                }
                AccentButton {
                    objectName: "dialogAccept"
                    visible: dialog.acceptText.length > 0
                    text: dialog.acceptText
                    enabled: dialog.acceptEnabled
                    onClicked: dialog.accepted()
                }
                AccentButton {
                    objectName: "dialogReject"
                    accented: false
                    visible: dialog.rejectText.length > 0
                    text: dialog.rejectText
                    onClicked: dialog.rejected()
                }
            }
        }
    }
}
