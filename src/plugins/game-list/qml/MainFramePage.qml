// SPDX-License-Identifier: GPL-3.0-or-later
// The library frame: a tab strip over the five sections (library, downloads, idle play, edited
// apps, saves). A section's page is made the first time it is chosen and then kept.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Control {
    id: frame
    property alias currentIndex: tabs.currentIndex
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }

    contentItem: Item {
        StackLayout {
            id: sections
            anchors.fill: parent
            anchors.topMargin: tabs.height + 18
            currentIndex: tabs.currentIndex
            Loader { active: tabs.currentIndex === 0 || item !== null; source: "GameListPage.qml" }
            Loader { active: tabs.currentIndex === 1 || item !== null; source: "DownloadPage.qml" }
            Loader { active: tabs.currentIndex === 2 || item !== null; source: "IdleAppsPage.qml" }
            Loader { active: tabs.currentIndex === 3 || item !== null; source: "EditAppsPage.qml" }
            Loader { active: tabs.currentIndex === 4 || item !== null; source: "GameSavesPage.qml" }
        }
        SegmentBar {
            id: tabs
            objectName: "sectionTabs"
            z: 100
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 9
            labels: [qsTr("Library"), qsTr("Download"), qsTr("OnHook"), qsTr("Edit"), qsTr("Saves")]
        }
    }
}
