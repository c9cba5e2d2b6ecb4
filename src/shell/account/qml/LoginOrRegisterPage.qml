// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in page: fast login through an external account, the phone number with an SMS code,
// and the wait while the browser signs in; the agreement links and the screen switch below.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Item {
    id: page
    property var viewModel
    implicitWidth: 400
    implicitHeight: 520
    // The page's content keeps to 350 to 400 pixels, centred in a wider host.
    readonly property real contentWidth: Math.max(350, Math.min(400, page.width))
    // A text of the table (the view model's language).
    function text(key) { return page.viewModel ? page.viewModel.text(key) : "" }

    // The frame assigns the view model after the page is made; a picture passes it at once.
    property var attachedViewModel: null
    function attachViewModel() {
        if (!viewModel || attachedViewModel === viewModel)
            return
        if (attachedViewModel)
            attachedViewModel.detachView()
        attachedViewModel = viewModel
        viewModel.attachView()
        viewModel.onLoaded()
    }
    onViewModelChanged: attachViewModel()
    Component.onCompleted: {
        Theme.applyPalette(page)
        attachViewModel()
    }
    Component.onDestruction: if (attachedViewModel) attachedViewModel.detachView()

    // The sign-in window's view model asks for these; other hosts of the page need not.
    Connections {
        target: page.viewModel
        ignoreUnknownSignals: true
        function onFocusPhoneNumberRequested() { phoneNumber.forceActiveFocus() }
        function onFocusSmsCodeRequested() { smsCode.forceActiveFocus() }
    }

    component Caption: Text {
        textFormat: Text.PlainText
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.captionSize
        wrapMode: Text.Wrap
    }
    // The page's links: the shared link button (Tab reaches it, Space and Enter press it), in the
    // caption size and close to the texts beside it.
    component LinkButton: HyperlinkButton {
        font.pixelSize: Theme.captionSize
        leftPadding: 4
        rightPadding: 4
        topPadding: 2
        bottomPadding: 2
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
    }
    component Field: TextField {
        Layout.fillWidth: true
        Layout.preferredHeight: 38
        color: Theme.textPrimary
        placeholderTextColor: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.bodySize
        background: Rectangle {
            radius: Theme.controlCornerRadius
            color: Theme.controlFill
            border.color: parent.activeFocus ? Theme.accent : Theme.controlStroke
        }
    }

    ColumnLayout {
        id: content
        objectName: "content"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: page.contentWidth
        spacing: 8

        StackLayout {
            objectName: "screens"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.viewModel ? page.viewModel.loginState : 0

            // 0: fast login
            ColumnLayout {
                spacing: 10
                Item { Layout.fillHeight: true }
                Caption {
                    text: page.text("User_FastLoginTip")
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    Layout.margins: 30
                    Layout.bottomMargin: 0
                }
                Repeater {
                    model: page.viewModel ? page.viewModel.externalLoginChannels : []
                    delegate: Button {
                        id: channel
                        required property var modelData
                        objectName: "channel-" + modelData.id
                        Layout.fillWidth: true
                        Layout.leftMargin: 30
                        Layout.rightMargin: 30
                        Layout.minimumHeight: 50
                        onClicked: page.viewModel.chooseChannel(modelData.id)
                        background: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: channel.down ? Theme.subtleFillPressed : Theme.controlFill
                            border.color: Theme.controlStroke
                        }
                        contentItem: RowLayout {
                            spacing: 12
                            Rectangle {
                                width: 30
                                height: 30
                                radius: 6
                                color: channel.modelData.iconBgColor
                                Icon {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    visible: channel.modelData.id === "Steam" || channel.modelData.id === "Xbox"
                                    key: channel.modelData.id === "Steam" ? "steam" : "Microsoft"
                                    color: "#FFFFFF"
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.centerIn: parent
                                    visible: channel.modelData.id === "QQ"
                                    text: "QQ"
                                    color: "#FFFFFF"
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                    font.bold: true
                                }
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: channel.modelData.title
                                color: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.bodySize
                                verticalAlignment: Text.AlignVCenter
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
                Item { Layout.fillHeight: true }
            }

            // 1: phone sign-in
            ColumnLayout {
                spacing: 10
                Item { Layout.fillHeight: true }
                Image {
                    objectName: "logo"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 96
                    Layout.preferredHeight: 96
                    sourceSize.width: 96
                    sourceSize.height: 96
                    source: "qrc:/Lumora/Controls/images/AppLogo_128.png"
                    // Owned by the item, not Qt's process-wide image cache, which is never freed at exit.
                    cache: false
                    smooth: true
                }
                Field {
                    id: phoneNumber
                    objectName: "TbPhoneNumber"
                    Layout.leftMargin: 30
                    Layout.rightMargin: 30
                    maximumLength: 11
                    leftPadding: 80
                    placeholderText: page.text("User_Phone")
                    text: page.viewModel ? page.viewModel.phoneNumber : ""
                    onTextEdited: page.viewModel.phoneNumber = text
                    Keys.onReturnPressed: {
                        if (page.viewModel && !page.viewModel.isUnTimeLimit)
                            page.viewModel.sendSms()
                        smsCode.forceActiveFocus()
                    }
                    Keys.onEnterPressed: Keys.onReturnPressed(event)
                    Text {
                        textFormat: Text.PlainText
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "+86"
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                    }
                }
                Field {
                    id: smsCode
                    objectName: "TbSmsCode"
                    Layout.leftMargin: 30
                    Layout.rightMargin: 30
                    maximumLength: 6
                    rightPadding: sendButton.width + 12
                    placeholderText: page.text("User_SMSCode")
                    text: page.viewModel ? page.viewModel.smsCode : ""
                    onTextEdited: page.viewModel.smsCode = text
                    Keys.onReturnPressed: if (page.viewModel && !page.viewModel.isLoading) page.viewModel.submit()
                    Keys.onEnterPressed: Keys.onReturnPressed(event)
                    Button {
                        id: sendButton
                        objectName: "sendSms"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        height: 30
                        flat: true
                        enabled: page.viewModel ? !page.viewModel.isUnTimeLimit : false
                        text: page.viewModel ? page.viewModel.btnSendSmsCodeText : ""
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.captionSize
                        onClicked: page.viewModel.sendSms()
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                }
                Button {
                    id: submitButton
                    objectName: "submit"
                    Layout.fillWidth: true
                    Layout.leftMargin: 30
                    Layout.rightMargin: 30
                    Layout.preferredHeight: 38
                    enabled: page.viewModel ? !page.viewModel.isLoading : false
                    text: page.text("LoginAndRegister")
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                    onClicked: page.viewModel.submit()
                    palette.buttonText: Theme.accentText
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: Theme.accent
                        opacity: submitButton.enabled ? (submitButton.down ? 0.8 : 1) : 0.5
                    }
                }
                Item { Layout.fillHeight: true }
            }

            // 2: waiting for the browser. Placed by bindings, not layouts: the screen is laid
            // out while hidden, and its wrapped texts kept the heights of that first pass,
            // which made the whole page as tall.
            Item {
                id: waiting
                implicitHeight: waitColumn.implicitHeight
                Column {
                    id: waitColumn
                    anchors.verticalCenter: parent.verticalCenter
                    x: 30
                    width: Math.max(0, waiting.width - 60)
                    spacing: 10
                    Text {
                        objectName: "waitTip"
                        textFormat: Text.PlainText
                        width: parent.width
                        // Breaks between phrases, never inside a Chinese word.
                        text: Texts.joinHanWords(page.text("User_WaitFastLoginTip"))
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    // The prompt narrows before the row outgrows the page: a fixed 240 beside
                    // a long link pushed every screen of the page past its right edge.
                    Item {
                        width: parent.width
                        height: Math.max(prompt.implicitHeight, manualLogin.implicitHeight + 10)
                        Caption {
                            id: prompt
                            objectName: "unexpectedPrompt"
                            x: Math.max(0, (parent.width - width - manualLogin.width - 14) / 2)
                            width: Math.min(240, Math.ceil(implicitWidth),
                                            Math.max(0, parent.width - manualLogin.width - 14))
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.text("User_LoginUnexpectedPrompt")
                        }
                        LinkButton {
                            id: manualLogin
                            objectName: "manualLogin"
                            x: prompt.x + prompt.width + 9
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.text("Login_ManualLogin")
                            onClicked: page.viewModel.manualLogin()
                        }
                    }
                    BusyIndicator {
                        running: page.viewModel ? page.viewModel.loginState === 2 : false
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 80
                        height: 120
                        topPadding: 20
                        bottomPadding: 20
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12
                        TransparentButton {
                            objectName: "cancel"
                            text: page.text("Cancel")
                            onClicked: page.viewModel.changeState(0)
                        }
                        TransparentButton {
                            objectName: "retry"
                            text: page.text("Retry")
                            onClicked: page.viewModel.chooseChannel(page.viewModel.currentSelectChannel)
                        }
                    }
                }
            }
        }

        // The agreement, on every screen (two lines: one does not fit the narrow window).
        Caption {
            text: page.text("User_RegisterAgreed")
            Layout.alignment: Qt.AlignHCenter
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: -6
            spacing: 4
            LinkButton {
                objectName: "agreement"
                text: page.text("User_Agreement")
                onClicked: page.viewModel.openHyperlink("Agreement")
            }
            Caption { text: page.text("And") }
            LinkButton {
                objectName: "privacy"
                text: page.text("User_Privacy")
                onClicked: page.viewModel.openHyperlink("Privacy")
            }
        }
        // The screen switch, on every screen.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 12
            spacing: 10
            LinkButton {
                objectName: "fastLogin"
                text: page.text("User_FastLogin")
                font.pixelSize: Theme.bodySize
                onClicked: page.viewModel.changeState(0)
            }
            Rectangle {
                width: 1
                height: 18
                color: Theme.controlStroke
            }
            LinkButton {
                objectName: "phoneLogin"
                text: page.text("User_PhoneLogin")
                font.pixelSize: Theme.bodySize
                onClicked: page.viewModel.changeState(1)
            }
        }
    }
}
