// SPDX-License-Identifier: GPL-3.0-or-later
// Tabs over pages of content: a row of tab headers (the selected one underlined in the accent
// colour, reachable with Tab and the arrow keys) and the selected tab's content below.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: view
    property var tabs: []           // the tab names
    property list<Component> pages   // one per tab
    property int currentIndex: 0
    spacing: 8

    TabBar {
        id: bar
        objectName: "tabBar"
        Layout.fillWidth: true
        currentIndex: view.currentIndex
        onCurrentIndexChanged: view.currentIndex = currentIndex
        background: Item {}
        Repeater {
            model: view.tabs
            delegate: TabButton {
                id: tab
                required property var modelData
                required property int index
                text: modelData
                width: implicitWidth
                focusPolicy: Qt.StrongFocus
                contentItem: Label {
                    textFormat: Text.PlainText
                    text: tab.text
                    color: tab.checked ? Theme.textPrimary : Theme.textSecondary
                    font.weight: tab.checked ? Font.DemiBold : Font.Normal
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 36
                    radius: Theme.controlCornerRadius
                    color: tab.hovered ? Theme.subtleFillHover : "transparent"
                    border.width: tab.visualFocus ? 2 : 0
                    border.color: Theme.focusStroke
                    Rectangle {
                        visible: tab.checked
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 16
                        height: 3
                        radius: 1.5
                        color: Theme.accent
                    }
                }
            }
        }
    }
    Loader {
        objectName: "tabContent"
        Layout.fillWidth: true
        Layout.fillHeight: true
        sourceComponent: view.currentIndex >= 0 && view.currentIndex < view.pages.length ? view.pages[view.currentIndex] : null
    }
}
