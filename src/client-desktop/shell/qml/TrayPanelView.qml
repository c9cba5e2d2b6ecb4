// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel's view: the network-routing switch with its status and, while a session runs,
// its elapsed time and traffic; the saved Steam accounts; "open the main panel"; the Steam
// action; quit. Every decision lies with the panel and its view model.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Lumora.Shell

ApplicationWindow {
    id: window
    required property var panel
    required property var model

    function tr(key) { return panel.text(key) }

    title: tr("Tray_QuickActions")
    width: 296
    height: Math.min(card.implicitHeight, maximumHeight)
    maximumHeight: 384
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    // Opaque: without a compositor a transparent window shows black around the rounded card.
    color: Theme.windowBackground
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize

    // One row of the panel: an icon and a label, the whole width.
    component MenuRow: AbstractButton {
        id: row
        property string iconKey: "page"
        property string trailing: ""
        Layout.fillWidth: true
        implicitHeight: 30
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.name: text
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: row.down ? Theme.subtleFillPressed : (row.hovered || row.checked ? Theme.subtleFillHover : "transparent")
            border.width: row.visualFocus ? 2 : (row.hovered && Theme.highContrast ? 1 : 0)
            border.color: row.visualFocus ? Theme.focusStroke : Theme.subtleOutline
        }
        contentItem: RowLayout {
            spacing: 8
            Item { implicitWidth: 7 }
            Icon { implicitWidth: 16; implicitHeight: 16; key: row.iconKey; color: Theme.textPrimary }
            Label {
                Layout.fillWidth: true
                text: row.text
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
            }
            Label {
                visible: text.length > 0
                text: row.trailing
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Item { implicitWidth: 9 }
        }
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 3
        Layout.bottomMargin: 3
        implicitHeight: 1
        color: Theme.cardBorder
    }

    component Caption: Label {
        color: Theme.textSecondary
        font.pixelSize: Theme.captionSize
        elide: Text.ElideRight
    }

    Rectangle {
        id: card
        objectName: "trayPanel"
        anchors.fill: parent
        implicitHeight: content.implicitHeight + 2 * 6 + 2
        radius: Theme.overlayCornerRadius
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.cardBorder
        focus: true
        Keys.onEscapePressed: window.panel.dismiss(true)

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 7
            spacing: 4

            // Network routing: the switch follows the state the accelerator reports.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 7
                Layout.rightMargin: 9
                spacing: 8
                Icon { implicitWidth: 16; implicitHeight: 16; key: "globe"; color: Theme.textPrimary }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label { text: window.tr("CommunityFix"); color: Theme.textPrimary; font.pixelSize: Theme.bodySize; elide: Text.ElideRight; Layout.fillWidth: true }
                    Caption { objectName: "accelerationStatus"; text: window.model.accelerationStatus; Layout.fillWidth: true }
                }
                ToggleSwitch {
                    objectName: "accelerationSwitch"
                    Accessible.name: window.tr("CommunityFix")
                    checked: window.model.isAccelerationOn
                    enabled: window.model.canToggleAcceleration
                    onToggleRequested: window.model.toggleAcceleration()
                }
            }
            GridLayout {
                objectName: "sessionMetrics"
                Layout.fillWidth: true
                Layout.leftMargin: 31
                Layout.rightMargin: 9
                visible: window.model.hasAccelerationSession
                columns: 2
                columnSpacing: 8
                rowSpacing: 2
                Caption { text: window.tr("Tray_AccelerationDuration") }
                Label { Layout.alignment: Qt.AlignRight; text: window.model.accelerationDuration; color: Theme.textPrimary; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold }
                Caption { text: window.tr("UploadFlow") }
                Caption { Layout.alignment: Qt.AlignRight; text: window.model.uploadTraffic; font.weight: Font.DemiBold }
                Caption { text: window.tr("DownloadFlow") }
                Caption { Layout.alignment: Qt.AlignRight; text: window.model.downloadTraffic; font.weight: Font.DemiBold }
            }

            MenuRow {
                objectName: "accountsDisclosure"
                visible: window.model.hasAccountGroup
                checkable: true
                checked: window.model.areAccountsExpanded
                onToggled: window.model.areAccountsExpanded = checked
                iconKey: "person"
                text: window.tr("SteamAccount")
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: window.model.areAccountsExpanded
                spacing: 1
                Caption {
                    Layout.leftMargin: 7
                    Layout.fillWidth: true
                    visible: window.model.hasNoAccounts
                    text: window.model.accountStatusText
                }
                Repeater {
                    model: window.model.accounts
                    delegate: MenuRow {
                        required property var modelData
                        required property int index
                        iconKey: "person"
                        text: modelData.name
                        trailing: modelData.isCurrent ? window.tr("Tray_CurrentAccount")
                                : (modelData.showRecentBadge ? window.tr("UserChange_RecentLogin") : "")
                        onClicked: window.model.switchAccount(index)
                    }
                }
            }

            Separator {}
            MenuRow {
                id: mainPanelButton
                objectName: "mainPanelButton"
                focus: true
                iconKey: "openWindow"
                text: window.tr("OpenMainWindow")
                onClicked: window.panel.openMainPanel()
            }
            MenuRow {
                objectName: "steamActionButton"
                iconKey: "steam"
                text: window.model.steamActionText
                onClicked: window.panel.runAndDismiss("steam")
            }
            Separator {}
            MenuRow {
                objectName: "exitButton"
                iconKey: "power"
                text: window.tr("Exit")
                onClicked: window.panel.exitProgram()
            }
        }
    }

    onVisibleChanged: if (visible) mainPanelButton.forceActiveFocus()
}
