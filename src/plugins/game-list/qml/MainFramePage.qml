// SPDX-License-Identifier: GPL-3.0-or-later
// The library frame: a tab strip over the five sections (library, downloads, idle play, edited
// apps, saves). A section's page is made the first time it is chosen and then kept; a page that
// cannot be made is reported (log and error toast) and its tab stays chosen. Wider than 650 the
// page fills the whole frame and the strip floats over its top-right corner, with the page
// header's actions kept below it; at 650 or narrower the page sits below the strip.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Control {
    id: frame
    property alias currentIndex: tabs.currentIndex
    readonly property bool stripFloats: width > 650
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }
    MainFrameFaults { id: frameFaults }
    component Section: Loader {
        property string page
        property MainFrameFaults reporter
        id: section
        source: page + ".qml"
        // The floating strip lies over the page's top right corner: its actions start below it.
        Binding {
            target: section.item
            property: "optionsTopInset"
            value: frame.stripFloats ? tabs.y + tabs.height + 4 : 0
            when: section.status === Loader.Ready
        }
        onStatusChanged: {
            if (status === Loader.Error && reporter)
                reporter.pageFailed(page, "the page could not be created")
        }
    }

    contentItem: Item {
        StackLayout {
            id: sections
            anchors.fill: parent
            objectName: "sectionPages"
            anchors.topMargin: frame.stripFloats ? 0 : tabs.height + 2 * tabs.anchors.margins
            currentIndex: tabs.currentIndex
            Section { active: tabs.currentIndex === 0 || item !== null; page: "GameListPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 1 || item !== null; page: "DownloadPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 2 || item !== null; page: "IdleAppsPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 3 || item !== null; page: "EditAppsPage"; reporter: frameFaults }
            Section { active: tabs.currentIndex === 4 || item !== null; page: "GameSavesPage"; reporter: frameFaults }
        }
        TabStrip {
            id: tabs
            objectName: "sectionTabs"
            z: 100
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 9
            // Never wider than the frame: narrower, the tabs scroll.
            width: Math.min(implicitWidth, parent.width - 2 * anchors.margins)
            labels: [GameListTexts.text("GameList", "Library"), GameListTexts.text("Download", "Download"), GameListTexts.text("OnHook", "OnHook"), GameListTexts.text("Edit", "Edit"), GameListTexts.text("GameList_Saves_Title", "Saves")]
        }
    }
}
