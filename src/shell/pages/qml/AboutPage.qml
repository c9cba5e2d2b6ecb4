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
                    textFormat: Text.PlainText
                    text: page.viewModel ? page.viewModel.appName : ""
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subtitleSize
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Text {
                    textFormat: Text.PlainText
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
                spacing: 4
                Repeater {
                    model: page.viewModel ? page.viewModel.hyperlinks : []
                    delegate: HyperlinkButton {
                        required property var modelData
                        required property int index
                        text: modelData.text
                        onClicked: page.viewModel.activateHyperlink(index)
                    }
                }
            }
        }

        // The libraries as a table: the name, then the project page, one row each.
        PageCard {
            objectName: "libraries"
            header: Texts.text("About_OpenSourceLibraries")
            ColumnLayout {
                id: librariesTable
                objectName: "librariesTable"
                Layout.fillWidth: true
                spacing: 6
                // The names' column as wide as its longest name needs (at most 160): the links
                // beside it get the rest, which a narrow window needs for them to read whole.
                property real nameWidth: libraryHeader.implicitWidth
                readonly property real nameColumn: Math.min(160, Math.ceil(nameWidth))
                RowLayout {
                    spacing: 16
                    Text {
                        id: libraryHeader
                        textFormat: Text.PlainText
                        Layout.preferredWidth: librariesTable.nameColumn
                        text: Texts.text("About_Library")
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                    // Over the links' text, inside their padding.
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        Layout.leftMargin: 11
                        text: Texts.text("About_ProjectPage")
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                    }
                }
                Separator {}
                Repeater {
                    model: page.viewModel ? page.viewModel.openSourceLibraries : []
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 16
                        Text {
                            textFormat: Text.PlainText
                            Layout.preferredWidth: librariesTable.nameColumn
                            text: modelData.text
                            onImplicitWidthChanged: librariesTable.nameWidth = Math.max(librariesTable.nameWidth, implicitWidth)
                            Component.onCompleted: librariesTable.nameWidth = Math.max(librariesTable.nameWidth, implicitWidth)
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                            elide: Text.ElideRight
                        }
                        HyperlinkButton {
                            Layout.fillWidth: true
                            Layout.maximumWidth: implicitWidth
                            text: modelData.url
                            elide: Text.ElideRight
                            onClicked: page.viewModel.openUrl(modelData.url)
                        }
                    }
                }
            }
        }
    }
}
