// SPDX-License-Identifier: GPL-3.0-or-later
// One row of the project catalogue (a row of the page's catalogue model): a group's tri-state
// check box and name, or one of its projects (sub-projects further in) with a check box, a "Beta"
// badge for server-side acceleration, a mark while a project without an upstream certificate
// check is on, and the first of its domains; a project whose names the accelerator leaves out is
// marked skipped, with the reason. The rows of one group draw one card together: the group's row
// its top, its last row the bottom. A check box shows what the catalogue holds: a click asks for
// the change, and the row shows it once the catalogue took it.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Item {
    id: entry
    required property var row
    // Space above a group that follows another.
    property real gapAbove: 0
    signal groupToggled(string name, bool on)
    signal projectToggled(string id, bool on)

    readonly property bool isGroup: !!row && row.kind === "group"
    readonly property bool isLast: !!row && row.last === true
    readonly property real padding: 16
    readonly property real cardTop: isGroup ? gapAbove : 0
    implicitHeight: cardTop + (isGroup ? padding : 0) + content.implicitHeight + (isLast ? padding : 4)

    component TriCheck: CheckBox {
        property int state3: 0
        tristate: true
        checkState: state3 === 2 ? Qt.Checked : state3 === 1 ? Qt.PartiallyChecked : Qt.Unchecked
        // The box follows the catalogue, not the click.
        nextCheckState: function() { return checkState }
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

    // This row's part of its group's card: the card's rounded top on the group's row, its
    // rounded bottom on the last row, the sides between.
    Item {
        id: segment
        y: entry.cardTop
        width: parent.width
        height: parent.height - entry.cardTop
        clip: true
        Rectangle {
            readonly property real overlap: radius + 1
            y: entry.isGroup ? 0 : -overlap
            width: parent.width
            height: parent.height + (entry.isGroup ? 0 : overlap) + (entry.isLast ? 0 : overlap)
            radius: Theme.overlayCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
        }
    }

    Item {
        id: content
        x: entry.padding
        y: entry.cardTop + (entry.isGroup ? entry.padding : 0)
        width: parent.width - 2 * entry.padding
        implicitHeight: entry.isGroup ? groupCheck.implicitHeight : project.implicitHeight

        TriCheck {
            id: groupCheck
            objectName: entry.isGroup ? "groupCheck" : ""
            visible: entry.isGroup
            width: Math.min(implicitWidth, parent.width)
            text: entry.isGroup ? entry.row.name : ""
            state3: entry.isGroup ? entry.row.threeStateEnable : 0
            font.weight: Font.DemiBold
            onClicked: entry.groupToggled(entry.row.name, entry.row.threeStateEnable !== 2)
        }

        // The row's parts are placed by bindings, not by a row layout: a layout that first met the
        // row narrow (the row is made before its list gives it a width) kept the parts at the
        // widths it gave them then, cutting the name and the domain with room to spare.
        Item {
            id: project
            visible: !entry.isGroup
            readonly property var item: entry.isGroup ? ({}) : entry.row
            x: 8 + (item.depth || 0) * 24
            width: parent.width - x
            implicitHeight: visible ? Math.max(check.implicitHeight, marks.implicitHeight, note.implicitHeight) : 0
            readonly property real gap: 5
            // The note takes up to half the card; the name what is left beside the marks, up to its
            // own width.
            readonly property real noteWidth: Math.min(Math.ceil(note.implicitWidth), entry.width / 2)
            TriCheck {
                id: check
                objectName: entry.isGroup ? "" : "projectCheck"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, project.width - (marks.width > 0 ? marks.width + project.gap : 0)
                                                           - (project.noteWidth > 0 ? project.noteWidth + project.gap : 0)))
                text: project.item.name || ""
                // Left out by the accelerator: shown as not steered, whatever the person chose.
                enabled: !project.item.skipped
                state3: project.item.skipped ? 0 : (project.item.threeStateEnable || 0)
                onClicked: entry.projectToggled(project.item.id, project.item.threeStateEnable !== 2)
            }
            Row {
                id: marks
                x: check.width + project.gap
                anchors.verticalCenter: parent.verticalCenter
                spacing: project.gap
                Rectangle {
                    objectName: "skippedMark"
                    visible: project.item.skipped === true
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
                        text: project.item.skippedText || ""
                        color: "white"
                        font.pixelSize: 10
                    }
                }
                Rectangle {
                    visible: !!project.item.beta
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
                    visible: project.item.unverified === true && project.item.threeStateEnable !== 0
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
                        text: project.item.unverifiedText || ""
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
                objectName: entry.isGroup ? "" : "projectNote"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: project.noteWidth
                elide: Text.ElideRight
                // Why names are left out, where some are; else the first domain.
                text: project.item.skippedReason ? project.item.skippedReason
                                                 : project.item.domainNamesArray && project.item.domainNamesArray.length > 0
                                                   ? project.item.domainNamesArray[0] : ""
                color: project.item.skippedReason ? Theme.severityIcons[2] : Theme.textSecondary
                font.pixelSize: Theme.captionSize
                ToolTip.visible: projectNoteHover.hovered && truncated
                ToolTip.text: text
                HoverHandler { id: projectNoteHover }
            }
        }
    }
}
