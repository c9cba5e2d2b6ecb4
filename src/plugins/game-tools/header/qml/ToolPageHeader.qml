// SPDX-License-Identifier: GPL-3.0-or-later
// The header of a game tools page: its title, the plugin's author, the page's description, and
// the More button whose menu shows the plugin's version.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header

RowLayout {
    id: header
    property string title
    property string description
    // The page's own header buttons, before the More button.
    default property alias actions: actionRow.data
    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            objectName: "pageTitle"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: header.title
            color: Theme.textPrimary
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
        }
        Text {
            objectName: "pageSubtitle"
            Layout.fillWidth: true
            visible: GameToolsHeader.author.length > 0
            wrapMode: Text.WordWrap
            text: Texts.format("Plugin_Author", [GameToolsHeader.author], "Author: {0}")
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
        }
        Text {
            objectName: "pageDescription"
            Layout.fillWidth: true
            visible: header.description.length > 0
            wrapMode: Text.WordWrap
            text: header.description
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
        }
    }
    RowLayout {
        id: actionRow
        Layout.alignment: Qt.AlignTop
        spacing: 4
    }
    Button {
        id: moreButton
        objectName: "moreButton"
        Layout.alignment: Qt.AlignTop
        implicitWidth: 36
        implicitHeight: 36
        flat: true
        Accessible.name: Texts.text("MoreOptions", "More options")
        onClicked: moreMenu.open()
        Icon { anchors.centerIn: parent; width: 20; height: 20; key: "more"; color: Theme.textPrimary }
        Menu {
            id: moreMenu
            objectName: "moreMenu"
            y: moreButton.height
            x: moreButton.width - width
            MenuItem {
                objectName: "versionItem"
                enabled: false
                text: Texts.text("Plugin_Version", "Version Number:") + GameToolsHeader.version
            }
        }
    }
}
