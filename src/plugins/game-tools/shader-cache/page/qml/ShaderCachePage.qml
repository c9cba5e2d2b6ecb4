// SPDX-License-Identifier: GPL-3.0-or-later
// The game cache cleaner page: rescan, the three selections, the cache list and the clean
// command; the confirmation comes from the view model's environment. Every value is a binding to
// the view model and every button one of its commands.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    // The theme's palette for the standard controls; checked buttons (the chosen cores, the
    // active preset) take the accent.
    Component.onCompleted: {
        Theme.applyPalette(page)
        palette.dark = Qt.binding(() => Theme.accent)
        palette.brightText = Qt.binding(() => Theme.accentText)
        if (viewModel)
            viewModel.rescan()
    }
    onViewModelChanged: if (viewModel) viewModel.rescan()

    contentItem: ColumnLayout {
        x: Theme.pageMargin
        spacing: 12
        Item { implicitHeight: Theme.pageMargin - 12 }
        Text {
            Layout.leftMargin: Theme.pageMargin
            objectName: "pageTitle"
            text: qsTr("Clean game caches")
            color: Theme.textPrimary
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
        }
        Text {
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: qsTr("After you clear shader caches, games may stutter on the first launch while they recompile shaders.")
            color: Theme.textSecondary
            font.pixelSize: Theme.bodySize
        }
        Flow {
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "rescan"
                text: qsTr("Rescan")
                enabled: !!viewModel && !viewModel.isBusy
                onClicked: viewModel.rescan()
            }
            Button {
                visible: !!viewModel && viewModel.isScanning
                text: qsTr("Cancel")
                onClicked: viewModel.cancelScan()
            }
            Button {
                text: qsTr("Select all")
                onClicked: viewModel.selectAll()
            }
            Button {
                text: qsTr("Select older Steam shader caches")
                onClicked: viewModel.selectOldSteamCaches()
            }
            Button {
                text: qsTr("Select larger caches")
                onClicked: viewModel.selectLargeCaches()
            }
            Button {
                objectName: "clean"
                text: qsTr("Clean selected")
                highlighted: true
                enabled: !!viewModel && viewModel.canClean
                opacity: enabled ? 1 : 0.45
                onClicked: viewModel.clean()
            }
        }
        Text {
            objectName: "status"
            Layout.leftMargin: Theme.pageMargin
            text: viewModel ? viewModel.statusText : ""
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
        }
        // The list with its column heads, shown while the last scan found at least one cache.
        Rectangle {
            objectName: "cacheList"
            visible: rows.count > 0
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            Layout.bottomMargin: Theme.pageMargin
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.overlayCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            border.width: 1
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 8
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 40
                    Text { Layout.fillWidth: true; text: qsTr("Cache and path"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                    Text { Layout.preferredWidth: 110; text: qsTr("Size"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                    Text { Layout.preferredWidth: 80; text: qsTr("Files"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                    Text { Layout.preferredWidth: 170; text: qsTr("Last modified"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                }
                ListView {
                    id: rows
                    objectName: "cacheRows"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    model: viewModel ? viewModel.rows : null
                    ScrollBar.vertical: ScrollBar {}
                    delegate: RowLayout {
                        required property int index
                        required property string name
                        required property string path
                        required property string size
                        required property string fileCount
                        required property string lastModified
                        required property bool canSelect
                        required property bool isSelected
                        width: rows.width
                        spacing: 8
                        CheckBox {
                            enabled: canSelect
                            checked: isSelected
                            onClicked: viewModel.setSelected(index, checked)
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Text { Layout.fillWidth: true; text: name; color: Theme.textPrimary; elide: Text.ElideRight; font.pixelSize: Theme.bodySize }
                            Text { Layout.fillWidth: true; text: path; color: Theme.textSecondary; elide: Text.ElideMiddle; font.pixelSize: Theme.captionSize }
                        }
                        Text { Layout.preferredWidth: 110; text: size; color: Theme.textPrimary }
                        Text { Layout.preferredWidth: 80; text: fileCount; color: Theme.textPrimary }
                        Text { Layout.preferredWidth: 170; text: lastModified; color: Theme.textPrimary }
                    }
                }
            }
        }
    }
}
