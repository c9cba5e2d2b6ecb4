// SPDX-License-Identifier: GPL-3.0-or-later
// The area and server picker of one game: a filter, the areas and the chosen area's nodes.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

DialogFrame {
    id: root
    property var picker
    property var texts
    objectName: "regionPicker"
    visible: !!picker
    title: picker ? picker.title : ""
    dialogWidth: 720
    dialogHeight: Math.max(300, Math.min(450, height - 220)) + 150
    TextField {
        Layout.fillWidth: true
        placeholderText: root.texts.t("GameAccelerator_AreaPicker_SearchPlaceholder", "Filter regions or nodes...")
        text: root.picker ? root.picker.searchText : ""
        onTextEdited: root.picker.searchText = text
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 12
        Repeater {
            model: 2
            delegate: ColumnLayout {
                required property int index
                readonly property bool areas: index === 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                Text {
                    text: areas ? root.texts.t("GameAccelerator_AreaPicker_AreasHeader", "Regions")
                                : root.texts.t("GameAccelerator_AreaPicker_ServersHeader", "Nodes")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.captionSize
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: Theme.controlCornerRadius
                    color: Theme.cardBackground
                    border.color: Theme.cardBorder
                    ListView {
                        anchors.fill: parent
                        anchors.margins: 4
                        clip: true
                        model: root.picker ? (areas ? root.picker.areaNames : root.picker.serverNames) : []
                        delegate: ItemDelegate {
                            id: choice
                            required property int index
                            required property string modelData
                            width: ListView.view.width
                            text: modelData
                            highlighted: !!root.picker && index === (areas ? root.picker.selectedAreaIndex : root.picker.selectedServerIndex)
                            contentItem: Text {
                                text: choice.text
                                font: choice.font
                                color: choice.highlighted ? Theme.accentText : Theme.textPrimary
                                verticalAlignment: Text.AlignVCenter
                            }
                            background: Rectangle {
                                radius: Theme.controlCornerRadius
                                color: choice.highlighted ? Theme.accent : (choice.hovered ? Theme.subtleFillHover : "transparent")
                            }
                            onClicked: areas ? root.picker.selectedAreaIndex = index : root.picker.selectedServerIndex = index
                        }
                    }
                }
            }
        }
    }
    Text {
        text: root.picker ? root.picker.selectedText : ""
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
    }
    buttons: [
        AccentButton {
            enabled: !!root.picker && root.picker.canConfirm
            text: root.texts.t("GameAccelerator_AreaPicker_ConfirmAccelerate", "Save & Accelerate")
            onClicked: root.picker.complete(2)
        },
        Button {
            visible: !!root.picker && root.picker.allowSaveOnly
            enabled: !!root.picker && root.picker.canConfirm
            text: root.texts.t("GameAccelerator_AreaPicker_SaveOnly", "Save Region Only")
            onClicked: root.picker.complete(1)
        },
        Button { text: root.texts.t("Cancel", "Cancel"); onClicked: root.picker.complete(0) }
    ]
}
