// SPDX-License-Identifier: GPL-3.0-or-later
// Approving a Steam sign-in shown as a QR code: find it on the screen, in an image file or from
// a pasted link; review the request's details; confirm it (optionally keeping the device signed
// in) or deny it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Control {
    id: page
    property var viewModel
    readonly property var details: viewModel ? viewModel.requestDetails : null
    Component.onCompleted: Theme.applyPalette(this)
    background: Rectangle { color: Theme.windowBackground }

    contentItem: Flickable {
        contentHeight: content.implicitHeight + 2 * Theme.pageMargin
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: Theme.pageMargin
            y: Theme.pageMargin
            width: page.width - 2 * Theme.pageMargin
            spacing: 12

            Text {
                text: qsTr("Scan a QR code to sign in to Steam")
                color: Theme.textPrimary
                font.pixelSize: Theme.subtitleSize
                font.weight: Font.DemiBold
            }
            GuardText {
                text: viewModel ? viewModel.authenticatorName + " · " + viewModel.accountName + " · " + viewModel.steamId : ""
                secondary: true
            }
            GuardText { objectName: "status"; text: viewModel ? viewModel.status : "" }
            RowLayout {
                spacing: 8
                Button {
                    text: qsTr("Scan the screen")
                    enabled: !!viewModel && viewModel.canScan
                    onClicked: viewModel.scanScreen()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    id: imagePath
                    Layout.fillWidth: true
                    placeholderText: qsTr("Path of a screenshot or photo of the QR code")
                }
                Button {
                    text: qsTr("Read image")
                    enabled: !!viewModel && !viewModel.isBusy && viewModel.hasSavedSession && imagePath.text.length > 0
                    onClicked: viewModel.scanImageFile(imagePath.text)
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    id: link
                    objectName: "qrLink"
                    Layout.fillWidth: true
                    placeholderText: "https://s.team/q/1/…"
                }
                Button {
                    objectName: "useLink"
                    text: qsTr("Use link")
                    enabled: !!viewModel && !viewModel.isBusy && viewModel.hasSavedSession && link.text.length > 0
                    onClicked: viewModel.useLink(link.text)
                }
            }
            ComboBox {
                visible: !!viewModel && viewModel.hasMultipleChallenges
                model: viewModel ? viewModel.challenges : []
                currentIndex: viewModel ? viewModel.selectedIndex : -1
                onActivated: index => viewModel.selectedIndex = index
            }
            Button {
                objectName: "reviewRequest"
                visible: !!viewModel && viewModel.needsReview
                text: qsTr("Read the request")
                enabled: !!viewModel && !viewModel.isBusy
                onClicked: viewModel.review()
            }
            GuardCard {
                visible: !!page.details
                title: page.details ? page.details.riskSummary : ""
                GridLayout {
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 6
                    Layout.fillWidth: true
                    GuardText { text: qsTr("Device"); secondary: true; Layout.fillWidth: false }
                    GuardText { text: page.details ? page.details.deviceName : "" }
                    GuardText { text: qsTr("Type"); secondary: true; Layout.fillWidth: false }
                    GuardText { text: page.details ? page.details.platform : "" }
                    GuardText { text: qsTr("Location"); secondary: true; Layout.fillWidth: false }
                    GuardText { text: page.details ? page.details.location : "" }
                    GuardText { text: qsTr("IP address"); secondary: true; Layout.fillWidth: false }
                    GuardText { text: page.details ? page.details.ipAddress : "" }
                    GuardText { text: qsTr("Stay signed in"); secondary: true; Layout.fillWidth: false }
                    GuardText { text: page.details ? page.details.requestedPersistence : "" }
                    GuardText { text: qsTr("Request"); secondary: true; Layout.fillWidth: false }
                    GuardText { text: page.details ? page.details.requestId + " (v" + page.details.protocolVersion + ")" : "" }
                }
                GuardText { visible: text.length > 0; text: page.details ? page.details.securitySummary : "" }
                GuardText { visible: text.length > 0; text: page.details ? page.details.loginHistory : ""; secondary: true }
                CheckBox {
                    text: qsTr("Keep the device signed in")
                    checked: !!viewModel && viewModel.persistentLogin
                    onToggled: viewModel.persistentLogin = checked
                }
                RowLayout {
                    spacing: 8
                    Button {
                        objectName: "approveLogin"
                        text: qsTr("Confirm Steam login")
                        enabled: !!viewModel && viewModel.canApprove
                        onClicked: viewModel.approve()
                    }
                    Button {
                        text: qsTr("Deny")
                        enabled: !!viewModel && viewModel.canApprove
                        onClicked: viewModel.deny()
                    }
                }
            }
        }
    }
}
