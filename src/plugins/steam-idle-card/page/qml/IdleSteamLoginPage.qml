// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling sign-in page: the Steam account name and password with the Steam Guard code
// when Steam asks for one, or the two cookies of a browser session, and the remember choice.
// Every value binds to the shared sign-in view model (`login` of the page's view model).
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Shell

Rectangle {
    id: signIn
    Component.onCompleted: Theme.applyPalette(signIn)
    property var viewModel
    readonly property var login: viewModel ? viewModel.login : null
    color: Theme.windowBackground

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.pageMargin, 420)
        spacing: 10

        Text {
            text: qsTr("Sign in to Steam")
            color: Theme.textPrimary
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Card idling reads your badges from the Steam community with a session of its own.")
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.WordWrap
        }

        RowLayout {
            spacing: 16
            RadioButton {
                id: passwordMethod
                objectName: "passwordMethod"
                text: qsTr("Account and password")
                checked: true
            }
            RadioButton {
                objectName: "cookieMethod"
                text: qsTr("Browser cookies")
                enabled: !!login && login.allowCookieLogin
            }
        }

        StackLayout {
            Layout.fillWidth: true
            currentIndex: passwordMethod.checked ? 0 : 1
            ColumnLayout {
                spacing: 8
                TextField {
                    objectName: "userName"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Steam account name")
                    text: login ? login.userName : ""
                    onTextEdited: login.userName = text
                }
                TextField {
                    objectName: "password"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Password")
                    echoMode: TextInput.Password
                    text: login ? login.password : ""
                    onTextEdited: login.password = text
                }
                TextField {
                    Layout.fillWidth: true
                    visible: !!login && login.requiresManualGuardCode
                    placeholderText: login && login.requiresEmailAuth ? qsTr("Code from the e-mail")
                                                                       : qsTr("Steam Guard code")
                    text: login ? login.guardCode : ""
                    onTextEdited: login.guardCode = text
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
                    text: login ? login.steamLoginSecure : ""
                    onTextEdited: login.steamLoginSecure = text
                }
            }
        }

        CheckBox {
            objectName: "rememberLogin"
            text: qsTr("Remember this sign-in")
            checked: !!login && login.rememberLogin
            onToggled: login.rememberLogin = checked
        }

        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "signIn"
                text: qsTr("Sign in")
                enabled: !!login && !login.isBusy
                onClicked: passwordMethod.checked ? login.login() : login.cookieLogin()
            }
            BusyIndicator { running: !!login && login.isBusy; visible: running; implicitWidth: 28; implicitHeight: 28 }
            Item { Layout.fillWidth: true }
        }

        Text {
            Layout.fillWidth: true
            visible: text.length > 0
            text: login ? login.statusMessage : ""
            color: Theme.textPrimary
            wrapMode: Text.WordWrap
        }
    }
}
