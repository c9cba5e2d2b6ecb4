// SPDX-License-Identifier: GPL-3.0-or-later
// A settings row: an optional icon, the header with an optional description, an optional
// footer (the row's editor, a switch or a box) at the right - below the text when the row is
// narrower than footerWrapWidth - and an optional action chevron when the row is clickable.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

AbstractButton {
    id: row
    property string iconKey
    property string header
    property string descriptionText
    property Component footer: null
    property bool showActionIcon: false
    property real footerWrapWidth: 460
    readonly property bool footerBottom: footer !== null && width < footerWrapWidth
    property bool lastInGroup: true

    enabled: true
    hoverEnabled: showActionIcon
    focusPolicy: showActionIcon ? Qt.StrongFocus : Qt.NoFocus
    leftPadding: 16
    rightPadding: 16
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Math.max(62, grid.implicitHeight + topPadding + bottomPadding)
    implicitWidth: 480
    Accessible.name: header

    background: Rectangle {
        radius: row.lastInGroup ? Theme.controlCornerRadius : 0
        color: row.showActionIcon && row.down ? Theme.subtleFillPressed
             : (row.showActionIcon && row.hovered ? Theme.subtleFillHover : Theme.cardBackground)
        border.width: 1
        border.color: row.visualFocus ? Theme.focusStroke : Theme.cardBorder
        Behavior on color { ColorAnimation { duration: 83 } }
    }

    contentItem: GridLayout { // qmllint disable deferred-property-id
        id: grid
        columns: 4
        columnSpacing: 16
        rowSpacing: 8

        Icon {
            Layout.alignment: Qt.AlignVCenter
            visible: row.iconKey.length > 0
            implicitWidth: 20
            implicitHeight: 20
            key: row.iconKey
            color: Theme.textPrimary
        }
        ColumnLayout {
            objectName: "settingsHeader"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Label {
                id: headerLabel
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.header
                color: row.enabled ? Theme.textPrimary : Theme.textSecondary
                wrapMode: Text.Wrap
                LoneCharacterGuard { target: headerLabel }
            }
            Label {
                id: descriptionLabel
                textFormat: Text.PlainText
                Layout.fillWidth: true
                visible: text.length > 0
                text: row.descriptionText
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                LoneCharacterGuard { target: descriptionLabel }
            }
        }
        Loader {
            objectName: "settingsFooter"
            visible: row.footer !== null
            sourceComponent: row.footer
            Layout.row: row.footerBottom ? 1 : 0
            Layout.column: row.footerBottom ? 0 : 2
            Layout.columnSpan: row.footerBottom ? 4 : 1
            Layout.alignment: row.footerBottom ? Qt.AlignLeft | Qt.AlignTop : Qt.AlignRight | Qt.AlignVCenter
        }
        Icon {
            Layout.row: 0
            Layout.column: 3
            visible: row.showActionIcon
            implicitWidth: 14
            implicitHeight: 14
            key: "chevronRight"
            color: Theme.textSecondary
        }
    }
}
