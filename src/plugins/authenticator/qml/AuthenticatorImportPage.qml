// SPDX-License-Identifier: GPL-3.0-or-later
// The import methods, one card each: a click runs the method (a file import, or the page of a
// Steam or manual import).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    Component.onCompleted: Theme.applyPalette(this)
    // The methods' list scrolls by itself.
    scrollDisabled: true

    ListView {
        id: list
        objectName: "importMethods"
        anchors.fill: parent
        clip: true
        spacing: 6
        model: root.viewModel ? root.viewModel.methods : []
        ScrollBar.vertical: ScrollBar {}
        delegate: AbstractButton {
            id: method
            width: list.width - 12
            implicitHeight: column.implicitHeight + 24
            enabled: !!root.viewModel && !root.viewModel.isImporting
            hoverEnabled: true
            onClicked: root.viewModel.run(modelData.kind)
            background: Rectangle {
                radius: Theme.controlCornerRadius
                color: method.hovered ? Qt.tint(Theme.cardBackground, Theme.subtleFillHover) : Theme.cardBackground
                border.color: Theme.cardBorder
            }
            contentItem: RowLayout {
                spacing: 12
                ColumnLayout {
                    id: column
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    spacing: 4
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.name
                        color: Theme.textPrimary
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: modelData.description
                        color: Theme.textSecondary
                        font.pixelSize: Theme.captionSize
                        wrapMode: Text.WordWrap
                        Layout.fillWidth: true
                    }
                }
                Icon { key: "chevronRight"; color: Theme.textSecondary; implicitWidth: 16; implicitHeight: 16; Layout.rightMargin: 16 }
            }
        }
    }
}
