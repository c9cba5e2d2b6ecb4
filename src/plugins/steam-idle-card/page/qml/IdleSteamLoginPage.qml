// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling sign-in page: the Steam account name and password with the Steam Guard code
// when Steam asks for one, a QR code for the Steam mobile app, a saved sign-in of the
// authenticator, or the two cookies of a browser session, and the remember choice. Every value
// binds to the shared sign-in view model (`login` of the page's view model); the QR sign-in runs
// while its method is chosen.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: signIn
    Component.onCompleted: Theme.applyPalette(signIn)
    property var viewModel
    readonly property var login: viewModel ? viewModel.login : null
    title: Texts.text("IdleCard_SignInToSteam")
    description: Texts.text("IdleCard_CardIdlingReadsYourBadgesFrom")

    ColumnLayout {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 420)
        spacing: 10

        // The methods two a row in columns, their circles in line with the fields below: no
        // method alone on a row in any language.
        GridLayout {
            objectName: "loginMethods"
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 12
            rowSpacing: 0
            component Method: RadioButton {
                Layout.fillWidth: true
                leftPadding: 0
            }
            Method {
                id: passwordMethod
                objectName: "passwordMethod"
                text: Texts.text("IdleCard_AccountAndPassword")
                checked: true
            }
            Method {
                id: qrMethod
                objectName: "qrMethod"
                text: Texts.text("IdleCard_QRCode")
                onCheckedChanged: if (login) login.SetQrLoginVisible(checked)
            }
            Method {
                id: savedMethod
                objectName: "savedMethod"
                text: Texts.text("IdleCard_SavedAccount")
                onCheckedChanged: if (checked && login) login.loadSavedAccounts()
            }
            Method {
                id: cookieMethod
                objectName: "cookieMethod"
                text: Texts.text("IdleCard_BrowserCookies")
                enabled: !!login && login.allowCookieLogin
            }
        }

        StackLayout {
            Layout.fillWidth: true
            currentIndex: qrMethod.checked ? 1 : savedMethod.checked ? 2 : cookieMethod.checked ? 3 : 0
            // As tall as the method shown, not as the tallest one.
            Layout.preferredHeight: children[currentIndex] ? children[currentIndex].implicitHeight : 0
            ColumnLayout {
                spacing: 8
                TextField {
                    objectName: "userName"
                    Layout.fillWidth: true
                    placeholderText: Texts.text("Steam_User")
                    text: login ? login.userName : ""
                    onTextEdited: login.userName = text
                }
                TextField {
                    objectName: "password"
                    Layout.fillWidth: true
                    placeholderText: Texts.text("Settings_Proxy_Password")
                    echoMode: TextInput.Password
                    revealPasswordButton: true
                    text: login ? login.password : ""
                    onTextEdited: login.password = text
                }
                TextField {
                    Layout.fillWidth: true
                    visible: !!login && login.requiresManualGuardCode
                    placeholderText: login && login.requiresEmailAuth ? Texts.text("IdleCard_CodeFromTheEMail")
                                                                       : Texts.text("IdleCard_SteamGuardCode")
                    text: login ? login.guardCode : ""
                    onTextEdited: login.guardCode = text
                }
            }
            ColumnLayout {
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 196
                    implicitHeight: 196
                    color: "white"
                    border.color: Theme.cardBorder
                    radius: 6
                    Image {
                        objectName: "qrImage"
                        anchors.fill: parent
                        anchors.margins: 8
                        source: viewModel ? viewModel.qrImageSource : ""
                        fillMode: Image.PreserveAspectFit
                        smooth: false
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: !!login && login.isQrBusy && (!viewModel || viewModel.qrImageSource.length === 0)
                        visible: running
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: login && login.qrStatusMessage.length > 0 ? login.qrStatusMessage
                                                                     : Texts.text("IdleCard_ScanTheCodeWithTheSteam")
                    color: login && login.hasQrError ? Theme.critical : Theme.textSecondary
                    wrapMode: Text.WordWrap
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !!login && login.hasQrError
                    text: Texts.text("IdleCard_TryAgain")
                    onClicked: login.qrLogin()
                }
            }
            ColumnLayout {
                spacing: 8
                ComboBox {
                    id: savedAccounts
                    objectName: "savedAccounts"
                    Layout.fillWidth: true
                    model: login ? login.savedAccountNames : []
                    // Names from outside as written (the standard delegate would read them as markup).
                    delegate: ItemDelegate {
                        id: choice
                        required property var modelData
                        required property int index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        highlighted: savedAccounts.highlightedIndex === index
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: choice.modelData
                            font: choice.font
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    onModelChanged: currentIndex = -1
                    displayText: currentIndex < 0 ? Texts.text("IdleCard_ChooseASavedAccount") : currentText
                    onActivated: (index) => login.selectSavedAccount(index)
                }
                Button {
                    text: Texts.text("IdleCard_ReadTheAuthenticatorAgain")
                    flat: true
                    enabled: !!login && !login.isBusy
                    onClicked: login.loadSavedAccounts()
                }
            }
            ColumnLayout {
                spacing: 8
                TextField {
                    Layout.fillWidth: true
                    placeholderText: "sessionid"
                    text: login ? login.sessionId : ""
                    onTextEdited: login.sessionId = text
                }
                TextField {
                    Layout.fillWidth: true
                    placeholderText: "steamLoginSecure"
                    echoMode: TextInput.Password
                    revealPasswordButton: true
                    text: login ? login.steamLoginSecure : ""
                    onTextEdited: login.steamLoginSecure = text
                }
            }
        }

        CheckBox {
            objectName: "rememberLogin"
            text: Texts.text("IdleCard_RememberThisSignIn")
            checked: !!login && login.rememberLogin
            onToggled: login.rememberLogin = checked
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "signIn"
                text: Texts.text("IdleCard_SignIn")
                visible: !qrMethod.checked
                enabled: !!login && !login.isBusy && (!savedMethod.checked || savedAccounts.currentIndex >= 0)
                onClicked: savedMethod.checked ? login.savedAccountLogin()
                                               : cookieMethod.checked ? login.cookieLogin() : login.login()
            }
            BusyIndicator { running: !!login && login.isBusy; visible: running; implicitWidth: 28; implicitHeight: 28 }
            Item { Layout.fillWidth: true }
        }

        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            visible: text.length > 0
            text: login ? login.statusMessage : ""
            color: Theme.textPrimary
            wrapMode: Text.WordWrap
        }
    }
}
