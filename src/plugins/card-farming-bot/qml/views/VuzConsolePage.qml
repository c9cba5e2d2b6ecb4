// SPDX-License-Identifier: GPL-3.0-or-later
// The bot console: the bot program's output, the line input with command suggestions and
// history (Up, Down, Escape), and the start/stop and web-page actions. Every value is a binding
// to the view model; every button runs one of its invokables. Shown without an executable path,
// the page first asks for one (picked or downloaded) in its "VUZ Settings" dialog.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    Component.onCompleted: Theme.applyPalette(page)
    property var viewModel
    // Raised with "VuzBotPage" or "VuzSettingsPage": the host shows that page.
    signal openTool(string pageName)
    readonly property var service: viewModel ? viewModel.service : null
    property int consoleFontSize: 14
    onViewModelChanged: if (viewModel && viewModel.activate()) firstUse.visible = true
    title: Texts.text("DozevAvevuViveZizi")
    description: Texts.text("L10nVuz_Text105")
    actionContent: Component {
        // One row where it fits, else two a row: the state, then the buttons in pairs.
        HeaderActionFlow {
            objectName: "headerActions"
            room: page.actionRoom
            // The dot and its label are one cell: stacked, they keep together on a row of their own.
            RowLayout {
                id: runState
                objectName: "runState"
                Layout.leftMargin: 8
                Layout.columnSpan: parent && parent.stacked ? parent.stackedColumns : 1
                spacing: 8
                Rectangle {
                    objectName: "runStateDot"
                    implicitWidth: 10; implicitHeight: 10; radius: 5
                    color: page.service && page.service.isVUZRuning ? "#0F7B0F" : "#C42B1C"
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "runStateLabel"
                    text: page.service && page.service.isVUZRunOrStoping ? Texts.text("Vuz_Changing")
                          : (page.service && page.service.isVUZRuning ? Texts.text("GameList_RunState") : Texts.text("IdleCard_Stopped"))
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
            }
            Button {
                objectName: "runOrStop"
                text: page.service && page.service.isVUZRuning ? Texts.text("GameAccelerator_Stop") : Texts.text("Vuz_Start")
                enabled: !!page.service && !page.service.isVUZRunOrStoping
                onClicked: page.service.toggle()
            }
            Button { text: Texts.text("Vuz_WebConsole"); onClicked: page.service.openBrowser("OpenWebConsole") }
            Button { text: Texts.text("Vuz_Wiki"); onClicked: page.service.openBrowser("Wiki") }
            Button { text: Texts.text("Vuz_Repository"); onClicked: page.service.openBrowser("Repo") }
        }
    }
    // The console scrolls by itself.
    scrollDisabled: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        // Why the bot turned the last start away: kept here once its toast is gone, until a
        // start brings another password.
        Text {
            textFormat: Text.PlainText
            objectName: "startRefusal"
            Layout.fillWidth: true
            visible: !!page.service && page.service.startRefusal.length > 0
            text: page.service ? page.service.startRefusal : ""
            color: Theme.critical
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: viewModel && viewModel.exePath.length > 0 ? viewModel.exePath : Texts.text("Vuz_NoVUZExecutableIsSet")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                elide: Text.ElideMiddle
            }
            Button { objectName: "openBots"; text: Texts.text("Vuz_Bots"); onClicked: page.openTool("VuzBotPage") }
            Button { objectName: "openSettings"; text: Texts.text("L10nVuz_Text026"); onClicked: page.openTool("VuzSettingsPage") }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.controlCornerRadius
            color: Theme.dark || Theme.highContrast ? "#0C0C0C" : "#1E1E1E"
            border.color: Theme.cardBorder
            ScrollView {
                anchors.fill: parent
                anchors.margins: 8
                // The bot's text as plain text. It is edited, never set again as a whole: a
                // new line costs the layout of that line, not of all the kept text.
                TextArea {
                    id: consoleArea
                    textFormat: TextEdit.PlainText
                    objectName: "consoleText"
                    readOnly: true
                    color: "#CCCCCC"
                    font.family: "monospace"
                    font.pixelSize: page.consoleFontSize
                    wrapMode: TextEdit.WrapAnywhere
                    background: null
                    onTextChanged: cursorPosition = length
                    readonly property var shownService: page.service
                    function showWhole() { text = shownService ? shownService.consoleText : "" }
                    onShownServiceChanged: showWhole()
                    Component.onCompleted: showWhole()
                    Connections {
                        target: consoleArea.shownService
                        function onConsoleEdited(removed, added, length) {
                            if (removed >= consoleArea.length) {
                                consoleArea.showWhole()
                                return
                            }
                            if (removed > 0)
                                consoleArea.remove(0, removed)
                            if (added.length > 0)
                                consoleArea.insert(consoleArea.length, added)
                            // Characters the view counts otherwise (a line end of two): shown whole.
                            if (consoleArea.length !== length)
                                consoleArea.showWhole()
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: false
            spacing: 4
            Repeater {
                model: viewModel ? viewModel.suggestions(input.text).slice(0, 5) : []
                delegate: Text {
                    textFormat: Text.PlainText
                    required property string modelData
                    text: modelData
                    color: Theme.accent
                    font.pixelSize: Theme.captionSize
                    MouseArea { anchors.fill: parent; onClicked: input.text = modelData }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: input
                objectName: "commandInput"
                Layout.fillWidth: true
                placeholderText: Texts.text("Vuz_TypeACommandForExampleStatus")
                placeholderTextColor: Theme.textSecondary
                color: Theme.textPrimary
                background: Rectangle {
                    radius: Theme.controlCornerRadius
                    color: Theme.controlFill
                    border.color: input.activeFocus ? Theme.accent : Theme.controlStroke
                }
                Keys.onUpPressed: text = viewModel.historyPrevious(text)
                Keys.onDownPressed: text = viewModel.historyNext(text)
                Keys.onEscapePressed: text = viewModel.historyEscape()
                onAccepted: send.clicked()
            }
            Button {
                id: send
                text: Texts.text("LogConsole_Send")
                onClicked: {
                    if (input.text.trim().length > 0)
                        viewModel.submit(input.text)
                    input.text = ""
                }
            }
        }
    }

    Rectangle {
        id: firstUse
        objectName: "firstUse"
        visible: false
        // Over the whole page, its header's actions too.
        parent: page
        anchors.fill: parent
        color: Theme.smokeFill
        MouseArea { anchors.fill: parent } // the page behind stays untouched

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 600)
            height: dialogColumn.implicitHeight + 48
            radius: 8
            color: Theme.dialogBackground
            border.color: Theme.dialogBorder
            ColumnLayout {
                id: dialogColumn
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    text: Texts.text("VUZ_Settings")
                    color: Theme.textPrimary
                    font.pixelSize: Theme.titleSize
                    font.weight: Font.DemiBold
                }
                Text {
                    textFormat: Text.PlainText
                    text: Texts.text("L10nVuz_Text001")
                    color: Theme.textSecondary
                    font.pixelSize: Theme.bodySize
                }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { textFormat: Text.PlainText; text: Texts.text("L10nVuz_Text002"); color: Theme.textPrimary; font.pixelSize: Theme.bodySize }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: viewModel && viewModel.exePath.length > 0 ? viewModel.exePath : Texts.text("Vuz_NotSet")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            elide: Text.ElideMiddle
                        }
                    }
                    Button { objectName: "firstUseSelect"; text: Texts.text("L10nVuz_Text003"); onClicked: service.selectProgramPath() }
                }
                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: Texts.text("L10nVuz_Text005")
                            color: Theme.textPrimary
                            font.pixelSize: Theme.bodySize
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: service && service.downloadProgress >= 0
                                  ? (service.downloadProgress > 0 ? Texts.format("L10nAccel_113", [service.downloadProgress])
                                                                  : Texts.text("L10nAccel_112"))
                                  : Texts.text("L10nVuz_Text004")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                    Button {
                        objectName: "firstUseDownload"
                        text: Texts.text("L10nAccel_044")
                        enabled: !!service && service.downloadProgress < 0
                        onClicked: service.downloadVUZ()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Item { Layout.fillWidth: true }
                    AccentButton {
                        objectName: "firstUseConfirm"
                        text: Texts.text("Vuz_Confirm")
                        onClicked: if (viewModel.confirmExePath()) firstUse.visible = false
                    }
                    AccentButton {
                        objectName: "firstUseCancel"
                        accented: false
                        text: Texts.text("GameList_Saves_Cancel")
                        onClicked: {
                            firstUse.visible = false
                            viewModel.cancelExePath()
                        }
                    }
                }
            }
        }
    }
}
