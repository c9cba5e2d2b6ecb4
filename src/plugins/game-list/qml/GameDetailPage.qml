// SPDX-License-Identifier: GPL-3.0-or-later
// The details of one app, read only: its header picture, facts, localised names and launch
// items, with the Steam, folder, copy and web actions. "Edit" and "Achievements" close the dialog
// with their request for the library.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Item {
    id: detail
    property var viewModel
    // Narrow (the dialog on a small window), the picture sits above the name and actions.
    readonly property bool narrow: width < 560

    component Fact: RowLayout {
        property string label
        property string value
        visible: value.length > 0
        spacing: 8
        Layout.fillWidth: true
        Text {
            text: parent.label
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
            // Three tenths of a narrow page, at most 130.
            Layout.preferredWidth: Math.min(130, (column.width - 8) * 0.3)
            Layout.maximumWidth: Layout.preferredWidth
        }
        Text {
            text: parent.value
            color: Theme.textPrimary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WrapAnywhere
            Layout.fillWidth: true
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width - 12
            spacing: 12

            GridLayout {
                objectName: "detailHeader"
                columns: detail.narrow ? 1 : 2
                columnSpacing: 16
                rowSpacing: 12
                Layout.fillWidth: true
                Rectangle {
                    objectName: "detailCover"
                    Layout.preferredWidth: Math.min(276, column.width)
                    Layout.preferredHeight: Layout.preferredWidth * 129 / 276
                    Layout.alignment: Qt.AlignTop
                    radius: Theme.controlCornerRadius
                    clip: true
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.hsla(((viewModel ? viewModel.appId : 0) * 37 % 360) / 360, 0.45, 0.45, 1) }
                        GradientStop { position: 1; color: Qt.hsla(((viewModel ? viewModel.appId : 0) * 37 % 360 + 60) / 360 % 1, 0.5, 0.28, 1) }
                    }
                    Image {
                        anchors.fill: parent
                        source: viewModel ? viewModel.headerImage : ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        text: viewModel ? viewModel.displayName : ""
                        color: Theme.textPrimary
                        font.pixelSize: Theme.subtitleSize
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Text {
                        text: viewModel ? ("App ID " + viewModel.appId + " · " + viewModel.typeName + " · " + viewModel.installStatusText + " · " + viewModel.cloudStatusText) : ""
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                    Flow {
                        spacing: 6
                        Layout.fillWidth: true
                        AccentButton { text: viewModel && viewModel.isInstalled ? qsTr("Play") : qsTr("Install"); onClicked: viewModel.installOrStartApp() }
                        Button { objectName: "editButton"; text: qsTr("Edit"); onClicked: viewModel.editAppInfo() }
                        Button { text: qsTr("Achievements"); onClicked: viewModel.unlockAchievement() }
                        Button { text: qsTr("Cloud saves"); onClicked: viewModel.manageCloudArchive() }
                        Button { text: qsTr("Steam page"); onClicked: viewModel.navAppToSteamView() }
                    }
                }
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.cardBorder }

            Fact { label: qsTr("App ID"); value: viewModel ? String(viewModel.appId) : "" }
            Fact { label: qsTr("Original name"); value: viewModel && viewModel.hasOriginalName ? viewModel.baseName : "" }
            Fact { label: qsTr("Sort as"); value: viewModel && viewModel.hasSortAs ? viewModel.sortAs : "" }
            Fact { label: qsTr("Developer"); value: viewModel && viewModel.hasDeveloper ? viewModel.developer : "" }
            Fact { label: qsTr("Publisher"); value: viewModel && viewModel.hasPublisher ? viewModel.publisher : "" }
            Fact { label: qsTr("Systems"); value: viewModel && viewModel.hasOSList ? viewModel.formattedOSList : "" }
            Fact { label: qsTr("Size on disk"); value: viewModel && viewModel.isInstalled ? viewModel.sizeText : "" }
            Fact { label: qsTr("Drive"); value: viewModel && viewModel.hasInstalledDrive ? viewModel.installedDrive : "" }
            Fact { label: qsTr("Folder"); value: viewModel && viewModel.hasInstalledDir ? viewModel.installedDir : "" }
            Fact { label: qsTr("Last updated"); value: viewModel && viewModel.hasLastUpdated ? viewModel.lastUpdatedText : "" }
            Fact { label: qsTr("Parent app"); value: viewModel && viewModel.hasParentId ? String(viewModel.parentId) : "" }
            Fact { label: qsTr("Child apps"); value: viewModel && viewModel.hasChildApps ? String(viewModel.childAppCount) : "" }

            RowLayout {
                visible: !!viewModel && viewModel.hasLocalizedNames
                Layout.fillWidth: true
                Text {
                    text: qsTr("Names")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Button { text: qsTr("Copy all"); flat: true; onClicked: viewModel.copyAllLocalizedNames() }
            }
            Repeater {
                model: viewModel ? viewModel.localizedNameItems : []
                delegate: Fact {
                    required property var modelData
                    label: modelData.languageLabel + (modelData.isCurrentLanguage ? " ★" : "")
                    value: modelData.name
                }
            }

            Text {
                visible: !!viewModel && viewModel.hasLaunchItems
                text: qsTr("Launch options")
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            Repeater {
                model: viewModel ? viewModel.launchItems : []
                delegate: Fact {
                    required property var modelData
                    label: modelData.label.length > 0 ? modelData.label : qsTr("(Unnamed)")
                    value: modelData.command + (modelData.platform.length > 0 ? "  [" + modelData.platform + "]" : "")
                }
            }

            Flow {
                spacing: 6
                Layout.fillWidth: true
                Button { text: qsTr("Copy app ID"); flat: true; onClicked: viewModel.copyAppId() }
                Button { text: "Steam Store"; flat: true; onClicked: viewModel.openStoreUrl() }
                Button { text: "SteamDB"; flat: true; onClicked: viewModel.openSteamDbUrl() }
                Button { text: "Steam Card Exchange"; flat: true; onClicked: viewModel.openSteamCardUrl() }
            }
        }
    }
}
