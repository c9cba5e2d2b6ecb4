// SPDX-License-Identifier: GPL-3.0-or-later
// Our title bar: the back button, the product icon and title, and the caption buttons. Dragging
// it moves the window; a double click maximises or restores it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Lumora.Shell

Item {
    id: root
    required property var shell
    required property Window hostWindow
    // Whether the back button of the navigation shows (while the frame can go back).
    property bool showsBack: true
    readonly property bool backShown: showsBack && shell.canGoBack

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        onPressed: root.hostWindow.startSystemMove()
        onDoubleClicked: root.toggleMaximized()
    }

    function toggleMaximized() {
        if (hostWindow.visibility === Window.Maximized)
            hostWindow.showNormal()
        else
            hostWindow.showMaximized()
    }

    AbstractButton {
        id: back
        objectName: "backButton"
        visible: root.backShown
        x: 5
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        hoverEnabled: true
        Accessible.name: text
        text: root.shell.text("Back")
        onClicked: root.shell.goBack()
        ToolTip.visible: hovered
        ToolTip.text: text
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: back.hovered ? Theme.subtleFillHover : "transparent"
            border.width: back.visualFocus ? 2 : 0
            border.color: Theme.focusStroke
        }
        contentItem: Item {
            Icon { anchors.centerIn: parent; width: 16; height: 16; key: "back"; color: Theme.textPrimary }
        }
    }

    Rectangle {
        id: appIcon
        x: root.backShown ? 48 : 18
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        radius: 4
        color: Theme.accent
        Text {
            anchors.centerIn: parent
            text: "Z"
            color: Theme.accentText
            font.pixelSize: 12
            font.bold: true
        }
    }
    Text {
        objectName: "windowTitle"
        anchors.left: appIcon.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.hostWindow.title
        color: Theme.textPrimary
        font.pixelSize: Theme.captionSize
    }

    Row {
        anchors.right: parent.right
        anchors.top: parent.top
        CaptionButton {
            iconKey: "minimize"
            text: root.shell.text("Minimize")
            onClicked: root.hostWindow.showMinimized()
        }
        CaptionButton {
            iconKey: "maximize"
            text: root.shell.text("Maximize")
            onClicked: root.toggleMaximized()
        }
        CaptionButton {
            objectName: "closeButton"
            iconKey: "close"
            closeButton: true
            text: root.shell.text("Close")
            onClicked: root.hostWindow.close()
        }
    }
}
