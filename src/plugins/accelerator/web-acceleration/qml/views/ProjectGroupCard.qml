// SPDX-License-Identifier: GPL-3.0-or-later
// One project group of the catalogue: its tri-state check box and name, and its projects (with
// sub-projects) each with a check box, a "Beta" badge for server-side acceleration, a mark while
// a project without an upstream certificate check is on, and the first of its domains; a project
// whose names the accelerator leaves out is marked skipped, with the reason.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

WebCard {
    id: card
    property var group
    signal groupToggled(bool on)
    signal projectToggled(string id, bool on)

    component TriCheck: CheckBox {
        property int state3: 0
        tristate: true
        checkState: state3 === 2 ? Qt.Checked : state3 === 1 ? Qt.PartiallyChecked : Qt.Unchecked
        nextCheckState: function() { return state3 === 2 ? Qt.Unchecked : Qt.Checked }
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: parent.indicator.width + 6
            text: parent.text
            elide: Text.ElideRight
            color: Theme.textPrimary
            verticalAlignment: Text.AlignVCenter
            font.weight: parent.font.weight
        }
    }
    // The row's parts are placed by bindings, not by a row layout: a layout that first met the row
    // narrow (the card is made before its list gives it a width) kept the parts at the widths it
    // gave them then, cutting the name and the domain with room to spare.
    component ProjectRow: Item {
        id: row
        property var project
        property int depth: 0
        Layout.fillWidth: true
        Layout.leftMargin: 8 + depth * 24
        implicitHeight: Math.max(check.implicitHeight, marks.implicitHeight, note.implicitHeight)
        readonly property real gap: 5
        // The note takes up to half the card; the name what is left beside the marks, up to its own
        // width.
        readonly property real noteWidth: Math.min(Math.ceil(note.implicitWidth), card.width / 2)
        TriCheck {
            id: check
            objectName: "projectCheck"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(implicitWidth, row.width - (marks.width > 0 ? marks.width + row.gap : 0)
                                                       - (row.noteWidth > 0 ? row.noteWidth + row.gap : 0)))
            text: row.project.name
            // Left out by the accelerator: shown as not steered, whatever the person chose.
            enabled: !row.project.skipped
            state3: row.project.skipped ? 0 : row.project.threeStateEnable
            onClicked: card.projectToggled(row.project.id, row.project.threeStateEnable !== 2)
        }
        Row {
            id: marks
            x: check.width + row.gap
            anchors.verticalCenter: parent.verticalCenter
            spacing: row.gap
            Rectangle {
                objectName: "skippedMark"
                visible: row.project.skipped === true
                implicitWidth: skipped.implicitWidth + 10
                implicitHeight: skipped.implicitHeight + 2
                width: implicitWidth
                height: implicitHeight
                radius: 5
                color: Theme.severityIcons[2]
                Text {
                    id: skipped
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: row.project.skippedText || ""
                    color: "white"
                    font.pixelSize: 10
                }
            }
            Rectangle {
                visible: !!row.project.beta
                width: beta.implicitWidth + 10
                height: beta.implicitHeight + 2
                radius: 5
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#43CBFF" }
                    GradientStop { position: 1; color: "#9708CC" }
                }
                Text { id: beta; textFormat: Text.PlainText; anchors.centerIn: parent; text: "Beta"; color: "white"; font.pixelSize: 10 }
            }
            Rectangle {
                objectName: "unverifiedMark"
                visible: row.project.unverified === true && row.project.threeStateEnable !== 0
                implicitWidth: unverified.implicitWidth + 12
                implicitHeight: unverified.implicitHeight + 4
                width: implicitWidth
                height: implicitHeight
                radius: 5
                color: "#D9822B"
                // Dark text on the orange: white there is too faint to read at this size.
                Text {
                    id: unverified
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: row.project.unverifiedText || ""
                    color: "#1F1300"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                }
            }
        }
        Text {
            id: note
            textFormat: Text.PlainText
            objectName: "projectNote"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: row.noteWidth
            elide: Text.ElideRight
            // Why names are left out, where some are; else the first domain.
            text: row.project.skippedReason ? row.project.skippedReason
                                            : row.project.domainNamesArray.length > 0 ? row.project.domainNamesArray[0] : ""
            color: row.project.skippedReason ? Theme.severityIcons[2] : Theme.textSecondary
            font.pixelSize: Theme.captionSize
            ToolTip.visible: projectNoteHover.hovered && truncated
            ToolTip.text: text
            HoverHandler { id: projectNoteHover }
        }
    }

    ColumnLayout {
        width: parent.width
        spacing: 4
        TriCheck {
            objectName: "groupCheck"
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            text: card.group.name
            state3: card.group.threeStateEnable
            font.weight: Font.DemiBold
            onClicked: card.groupToggled(card.group.threeStateEnable !== 2)
        }
        Repeater {
            model: card.group.observableItems
            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: 2
                ProjectRow { project: modelData }
                Repeater {
                    model: modelData.observableItems
                    ProjectRow { required property var modelData; project: modelData; depth: 1 }
                }
            }
        }
    }
}
