// SPDX-License-Identifier: GPL-3.0-or-later
// The about page: name and version (five quick clicks on the logo show the diagnostic text),
// the links and the open-source libraries.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    Component.onCompleted: Theme.applyPalette(page)
    title: viewModel ? viewModel.name : ""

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
        width: parent.width
        spacing: 16

        RowLayout {
            spacing: 16
            Layout.fillWidth: true
            Image {
                objectName: "logo"
                width: 64
                height: 64
                sourceSize.width: 64
                sourceSize.height: 64
                source: "qrc:/Lumora/Controls/images/AppLogo_64.png"
                // Owned by the item, not Qt's process-wide image cache, which is never freed at exit.
                cache: false
                smooth: true
                MouseArea {
                    anchors.fill: parent
                    onClicked: page.viewModel.onEasterEggClick()
                }
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Text {
                    text: page.viewModel ? page.viewModel.appName : ""
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subtitleSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Text {
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                    text: page.viewModel ? page.viewModel.versionDisplay + "  ·  " + page.viewModel.uiToolkitVersion : ""
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                }
            }
        }

        PageCard {
            objectName: "links"
            header: Texts.text("About_Links")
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
            header: Texts.text("About_OpenSourceLibraries")
            ColumnLayout {
                objectName: "librariesTable"
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    spacing: 24
                    Text {
                        Layout.preferredWidth: 160
                        text: Texts.text("About_Library")
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.fillWidth: true
                        text: Texts.text("About_ProjectPage")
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
