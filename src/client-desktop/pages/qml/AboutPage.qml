// SPDX-License-Identifier: GPL-3.0-or-later
// The about page: name and version (five quick clicks on the logo show the diagnostic text),
// the links and the open-source libraries.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Flickable {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(page)
    contentHeight: column.implicitHeight + 2 * Theme.pageMargin
    clip: true

    component Link: Text {
        property string url
        signal activated()
        color: Theme.accent
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.activated()
        }
    }

    ColumnLayout {
        id: column
        x: Theme.pageMargin
        y: Theme.pageMargin
        width: page.width - 2 * Theme.pageMargin
        spacing: 16

        RowLayout {
            spacing: 16
            Rectangle {
                objectName: "logo"
                width: 64
                height: 64
                radius: 14
                color: Theme.accent
                Text {
                    anchors.centerIn: parent
                    text: "L"
                    color: Theme.accentText
                    font.pixelSize: 36
                    font.bold: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.viewModel.onEasterEggClick()
                }
            }
            Column {
                spacing: 4
                Text {
                    text: page.viewModel ? page.viewModel.appName : ""
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subtitleSize
                }
                Text {
                    text: page.viewModel ? page.viewModel.versionDisplay + "  ·  " + page.viewModel.uiToolkitVersion : ""
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                }
            }
        }

        PageCard {
            objectName: "links"
            header: qsTr("Links")
            Flow {
                Layout.fillWidth: true
                spacing: 18
                Repeater {
                    model: page.viewModel ? page.viewModel.hyperlinks : []
                    delegate: Link {
                        required property var modelData
                        required property int index
                        text: modelData.text
                        onActivated: page.viewModel.activateHyperlink(index)
                    }
                }
            }
        }

        // The libraries as a table: the name, then the project page, one row each.
        PageCard {
            objectName: "libraries"
            header: qsTr("Open-source libraries")
            ColumnLayout {
                objectName: "librariesTable"
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    spacing: 24
                    Text {
                        Layout.preferredWidth: 160
                        text: qsTr("Library")
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: qsTr("Project page")
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Theme.cardBorder
                }
                Repeater {
                    model: page.viewModel ? page.viewModel.openSourceLibraries : []
                    delegate: RowLayout {
                        required property var modelData
                        spacing: 24
                        Text {
                            Layout.preferredWidth: 160
                            text: modelData.text
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            elide: Text.ElideRight
                        }
                        Link {
                            Layout.fillWidth: true
                            text: modelData.url
                            elide: Text.ElideRight
                            onActivated: page.viewModel.openUrl(modelData.url)
                        }
                    }
                }
            }
        }
    }
}
