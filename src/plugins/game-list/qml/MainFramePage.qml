// SPDX-License-Identifier: GPL-3.0-or-later
// The library frame: a tab strip over the five sections (library, downloads, idle play, edited
// apps, saves). A section's page is made the first time it is chosen and then kept; a page that
// cannot be made is reported (log and error toast) and its tab stays chosen.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell
import Lumora.GameList.ViewModels

Control {
    id: frame
    property alias currentIndex: tabs.currentIndex
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }
    MainFrameFaults { id: frameFaults }
    component Section: Loader {
        property string page
        property MainFrameFaults reporter
        source: page + ".qml"
        onStatusChanged: {
            if (status === Loader.Error && reporter)
                reporter.pageFailed(page, "the page could not be created")
        }
    }

    contentItem: Item {
        StackLayout {
            id: sections
            anchors.fill: parent
            anchors.topMargin: tabs.height + 18
            currentIndex: tabs.currentIndex
            Section { active: tabs.currentIndex === 0 || item !== null; page: "GameListPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 1 || item !== null; page: "DownloadPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 2 || item !== null; page: "IdleAppsPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 3 || item !== null; page: "EditAppsPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 4 || item !== null; page: "GameSavesPage"; reporter: frameFaults }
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
