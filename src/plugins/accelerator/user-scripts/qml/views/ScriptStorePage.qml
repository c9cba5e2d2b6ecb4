// SPDX-License-Identifier: GPL-3.0-or-later
// The script workshop page on the shared page template: the title with the counts and refresh
// beside it, search, install-state tabs, and one row per catalogue entry with its Get or Update
// button or its Installed badge. Every value comes from `store`.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ScriptPalette {
    id: root
    required property var store
    background: Rectangle { color: Theme.windowBackground }

    contentItem: PageBase {
        title: root.store.text("ScriptStore")
        scrollDisabled: true
        actionContent: Component {
            RowLayout {
                spacing: 10
                Label { textFormat: Text.PlainText; text: root.store.countSummary; color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                ScriptButton {
                    transparent: true
                    iconKey: "refresh"
                    text: root.store.text("Refresh")
                    onClicked: root.store.refresh()
                }
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 12

            // The search box with the tabs at its right while its whole hint fits beside them,
            // else the tabs below it.
            GridLayout {
                id: searchRow
                objectName: "storeSearchRow"
                Layout.fillWidth: true
                columns: storeSearch.placeholderWithGap + columnSpacing + storeTabs.implicitWidth <= width ? 2 : 1
                columnSpacing: 10
                rowSpacing: 6
                SearchBox {
                    id: storeSearch
                    objectName: "storeSearch"
                    Layout.fillWidth: true
                    placeholderText: root.store.text("Script_SearchPlaceholder")
                    text: root.store.searchText
                    onTextEdited: root.store.searchText = text
                }
                FilterTabs {
                    id: storeTabs
                    objectName: "storeTabs"
                    labels: root.store.filterTabs
                    currentIndex: root.store.selectedFilterIndex
                    onCurrentIndexChanged: root.store.selectedFilterIndex = currentIndex
                }
            }

            ScriptBanner {
                visible: root.store.hasError
                severity: 3
                message: root.store.errorMessage
            }

            BusyIndicator { visible: root.store.isLoading; running: visible; Layout.alignment: Qt.AlignHCenter }

            ListView {
                id: list
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 6
                model: root.store.rows
                delegate: ScriptCard {
                    id: entry
                    required property int index
                    required property string name
                    required property string authorName
                    required property string describe
                    required property string versionDisplay
                    required property string matchSummary
                    required property bool showGetButton
                    required property bool showUpdateButton
                    required property bool showInstalledBadge
                    required property string newVersionBadge
                    required property bool isDownloading
                    required property string iconUrl
                    required property bool hasDescription
                    required property bool hasMatchSummary
                    required property string matchTooltip
                    required property bool hasSourceLink
                    required property string sourceLink
                    required property string updateButtonTooltip
                    width: list.width
                    hoverable: true
                    padding: 9
                    implicitHeight: entryRow.implicitHeight + 18
                    RowLayout {
                        id: entryRow
                        width: parent.width
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 40
                            Layout.preferredHeight: 40
                            radius: 8
                            color: Theme.paneBackground
                            border.width: 1
                            border.color: Theme.cardBorder
                            clip: true
                            Image {
                                id: storeIcon
                                anchors.fill: parent
                                anchors.margins: 5
                                source: Pictures.remote(entry.iconUrl)
                                fillMode: Image.PreserveAspectFit
                                asynchronous: true
                                visible: status === Image.Ready
                            }
                            // The script icon when the script names none or it fails to load.
                            Icon {
                                anchors.fill: parent
                                anchors.margins: 9
                                visible: storeIcon.status !== Image.Ready
                                key: "code"
                                color: Theme.accent
                            }
                        }
                        ColumnLayout {
                            // The room the buttons leave, however long the texts the service sent.
                            Layout.fillWidth: true
                            Layout.preferredWidth: 0
                            spacing: 2
                            Flow {
                                Layout.fillWidth: true
                                spacing: 6
                                Label {
                                    textFormat: Text.PlainText
                                    width: Math.min(implicitWidth, parent.width)
                                    elide: Text.ElideRight
                                    text: entry.name
                                    font.weight: Font.DemiBold
                                    color: Theme.textPrimary
                                }
                                ScriptBadge { text: entry.versionDisplay }
                                ScriptBadge { visible: entry.showUpdateButton; text: entry.newVersionBadge; kind: "update" }
                            }
                            Label {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                visible: entry.hasDescription
                                text: entry.describe
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                                elide: Text.ElideRight
                            }
                            Label {
                                id: matchLine
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                elide: Text.ElideRight
                                text: (entry.authorName.length > 0 ? entry.authorName : "")
                                      + (entry.authorName.length > 0 && entry.hasMatchSummary ? "  \u00B7  " : "")
                                      + (entry.hasMatchSummary ? entry.matchSummary : "")
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                                ToolTip.visible: matchHover.hovered && entry.matchTooltip.length > 0
                                ToolTip.text: entry.matchTooltip
                                ToolTip.delay: 600
                                HoverHandler { id: matchHover }
                            }
                        }
                        BusyIndicator {
                            visible: entry.isDownloading
                            running: visible
                            Layout.preferredWidth: 28
                            Layout.preferredHeight: 28
                        }
                        ScriptButton {
                            objectName: "storeSourceLink"
                            visible: entry.hasSourceLink
                            transparent: true
                            iconKey: "link"
                            iconSize: 13
                            showLabel: false
                            tip: entry.sourceLink
                            onClicked: root.store.openSource(entry.index)
                        }
                        ScriptBadge { visible: entry.showInstalledBadge; text: root.store.text("Installed"); kind: "success" }
                        ScriptButton {
                            objectName: "storeGet"
                            visible: entry.showGetButton
                            accent: true
                            iconKey: "download"
                            iconSize: 13
                            text: root.store.text("L10nAccel_072")
                            onClicked: root.store.download(entry.index)
                        }
                        ScriptButton {
                            objectName: "storeUpdate"
                            visible: entry.showUpdateButton
                            iconKey: "download"
                            iconSize: 13
                            text: root.store.text("Script_UpdateNow")
                            tip: entry.updateButtonTooltip
                            onClicked: root.store.download(entry.index)
                        }
                    }
                }
            }

            ColumnLayout {
                visible: root.store.showEmptyState
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 24
                spacing: 6
                Label {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignHCenter
                    color: Theme.textSecondary
                    text: root.store.text("Script_NoMatchTitle")
                }
                ScriptButton {
                    objectName: "storeClearFilter"
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.store.hasActiveFilter
                    text: root.store.text("Script_ClearFilter")
                    onClicked: root.store.clearFilter()
                }
            }
        }
    }
}
