// SPDX-License-Identifier: GPL-3.0-or-later
// Approving a Steam sign-in shown as a QR code: find it on the screen, in an image file or from
// a pasted link; review the request's details; confirm it (optionally keeping the device signed
// in) or deny it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    property var viewModel
    readonly property var details: viewModel ? viewModel.requestDetails : null
    Component.onCompleted: Theme.applyPalette(this)
    title: Texts.text("L10nAuthIdle_Text072")

    ColumnLayout {
        width: parent.width
        spacing: 12
        GuardText {
            text: viewModel ? viewModel.authenticatorName + " · " + viewModel.accountName + " · " + viewModel.steamId : ""
            secondary: true
        }
        GuardText { objectName: "status"; text: viewModel ? viewModel.status : "" }
        RowLayout {
            spacing: 8
            AccentButton {
                accented: false
                text: Texts.text("LocalAuth_ScanScreen")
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
                placeholderText: Texts.text("LocalAuth_QrImagePath")
            }
            AccentButton {
                accented: false
                text: Texts.text("LocalAuth_ReadImage")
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
            AccentButton {
                accented: false
                objectName: "useLink"
                text: Texts.text("LocalAuth_UseLink")
                enabled: !!viewModel && !viewModel.isBusy && viewModel.hasSavedSession && link.text.length > 0
                onClicked: viewModel.useLink(link.text)
            }
        }
        ComboBox {
            id: challengeCombo
            visible: !!viewModel && viewModel.hasMultipleChallenges
            model: viewModel ? viewModel.challenges : []
            // Names from outside as written (the standard delegate would read them as markup).
            delegate: ItemDelegate {
                id: choice
                required property var modelData
                required property int index
                width: ListView.view ? ListView.view.width : implicitWidth
                highlighted: challengeCombo.highlightedIndex === index
                contentItem: Text {
                    textFormat: Text.PlainText
                    text: choice.modelData
                    font: choice.font
                    color: Theme.textPrimary
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
            }
            currentIndex: viewModel ? viewModel.selectedIndex : -1
            onActivated: index => viewModel.selectedIndex = index
        }
        AccentButton {
            accented: false
            objectName: "reviewRequest"
            visible: !!viewModel && viewModel.needsReview
            text: Texts.text("LocalAuth_ReadRequest")
            enabled: !!viewModel && !viewModel.isBusy
            onClicked: viewModel.review()
        }
        // The requester's texts come cut to one line from the view model and are held to two
        // lines here, so that Confirm and Deny stay in sight below them.
        GuardCard {
            visible: !!page.details
            title: page.details ? page.details.riskSummary : ""
            GridLayout {
                columns: 2
                columnSpacing: 16
                rowSpacing: 6
                Layout.fillWidth: true
                GuardText { text: Texts.text("LocalAuth_Device"); secondary: true; Layout.fillWidth: false }
                GuardText { objectName: "requestDevice"; text: page.details ? page.details.deviceName : ""; maximumLineCount: 2; elide: Text.ElideRight }
                GuardText { text: Texts.text("LocalAuth_Type"); secondary: true; Layout.fillWidth: false }
                GuardText { text: page.details ? page.details.platform : "" }
                GuardText { text: Texts.text("LocalAuth_Location"); secondary: true; Layout.fillWidth: false }
                GuardText { objectName: "requestLocation"; text: page.details ? page.details.location : ""; maximumLineCount: 2; elide: Text.ElideRight }
                GuardText { text: Texts.text("LocalAuth_IpAddress"); secondary: true; Layout.fillWidth: false }
                GuardText { objectName: "requestIpAddress"; text: page.details ? page.details.ipAddress : ""; maximumLineCount: 2; elide: Text.ElideRight }
                GuardText { text: Texts.text("LocalAuth_StaySignedIn"); secondary: true; Layout.fillWidth: false }
                GuardText { text: page.details ? page.details.requestedPersistence : "" }
                GuardText { text: Texts.text("LocalAuth_Request"); secondary: true; Layout.fillWidth: false }
                GuardText { text: page.details ? page.details.requestId + " (v" + page.details.protocolVersion + ")" : "" }
            }
            GuardText { visible: text.length > 0; text: page.details ? page.details.securitySummary : "" }
            GuardText { visible: text.length > 0; text: page.details ? page.details.loginHistory : ""; secondary: true }
            CheckBox {
                text: Texts.text("LocalAuth_KeepDeviceSignedIn")
                checked: !!viewModel && viewModel.persistentLogin
                onToggled: viewModel.persistentLogin = checked
            }
            RowLayout {
                spacing: 8
                AccentButton {
                    objectName: "approveLogin"
                    text: Texts.text("L10nAuthIdle_Text053")
                    enabled: !!viewModel && viewModel.canApprove
                    onClicked: viewModel.approve()
                }
                AccentButton {
                    accented: false
                    objectName: "denyLogin"
                    text: Texts.text("LocalAuth_Deny")
                    enabled: !!viewModel && viewModel.canApprove
                    onClicked: viewModel.deny()
                }
            }
        }
    }
}
