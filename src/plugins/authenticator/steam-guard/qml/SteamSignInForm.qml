// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam sign-in form over a sign-in view model: account name, password, the Steam Guard or
// e-mail code when Steam asks for one, the status line and the sign-in button.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ColumnLayout {
    id: form
    property var login
    spacing: 8
    Layout.fillWidth: true

    TextField {
        objectName: "userName"
        Layout.fillWidth: true
        placeholderText: Texts.text("SteamAccount")
        text: form.login ? form.login.userName : ""
        enabled: !!form.login && !form.login.isBusy
        onTextEdited: if (form.login) form.login.userName = text
    }
    TextField {
        objectName: "password"
        Layout.fillWidth: true
        placeholderText: Texts.text("LocalAuth_Password")
        echoMode: TextInput.Password
        revealPasswordButton: true
        text: form.login ? form.login.password : ""
        enabled: !!form.login && !form.login.isBusy
        onTextEdited: if (form.login) form.login.password = text
    }
    TextField {
        objectName: "guardCode"
        visible: !!form.login && form.login.requiresManualGuardCode
        Layout.fillWidth: true
        placeholderText: form.login && form.login.requiresEmailAuth ? Texts.text("IdleCard_CodeFromTheEMail") : Texts.text("IdleCard_SteamGuardCode")
        text: form.login ? form.login.guardCode : ""
        onTextEdited: if (form.login) form.login.guardCode = text
    }
    GuardText {
        visible: text.length > 0
        text: form.login ? form.login.statusMessage : ""
        secondary: true
    }
    AccentButton {
        objectName: "signIn"
        text: form.login && form.login.isBusy ? Texts.text("LocalAuth_SigningIn") : Texts.text("IdleCard_SignIn")
        enabled: !!form.login && !form.login.isBusy
        onClicked: form.login.login()
    }
}
