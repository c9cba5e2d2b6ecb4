// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of a game tools page's header, in the page template's actions region: the page's
// own header buttons, then the More button whose menu shows the plugin's version.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameTools.Header

RowLayout {
    id: header
    // The page's own header buttons, before the More button.
    default property alias actions: actionRow.data
    spacing: 4

    RowLayout {
        id: actionRow
        spacing: 4
    }
    Button {
        id: moreButton
        objectName: "moreButton"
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
                // "Version Number: 3.4.0": a space after a Latin colon (a full-width one needs none).
                readonly property string label: Texts.text("Plugin_Version", "Version Number:")
                text: label + (label.endsWith(":") ? " " : "") + GameToolsHeader.version
            }
        }
    }
}
