// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin's menu tab page: the two tabs (web acceleration, user scripts) over the selected
// tab's page, shown once the accelerator's services are ready; until then a waiting ring, and
// after 15 s or a failure the error text with "Retry connection" and "View logs".
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: root
    property var viewModel
    readonly property var frame: viewModel ? viewModel.frame : null
    function t(key, english) { return frame ? frame.text(key, english) : english }
    Component.onCompleted: { Theme.applyPalette(this); if (frame) frame.loaded() }
    Component.onDestruction: if (frame) frame.unloaded()
    onFrameChanged: if (frame) frame.loaded()

    // The pages scroll by themselves.
    scrollDisabled: true
    // The tabs, at the top right over the page.
    tabContent: Component {
        Rectangle {
            width: tabs.implicitWidth + 8
            height: 40
            radius: Theme.controlCornerRadius
            color: Theme.cardBackground
            border.color: Theme.cardBorder
            Row {
                id: tabs
                anchors.centerIn: parent
                spacing: 4
                Repeater {
                    model: [["\u26A1", root.t("CommunityFix", "Network routing")], ["</>", root.t("ScriptConfig", "Userscripts")]]
                    Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "frameTab" + index
                        readonly property bool current: root.frame && root.frame.selectedTab === index
                        width: tabRow.implicitWidth + 20
                        height: 32
                        radius: Theme.controlCornerRadius
                        color: current ? Theme.accent : (tabHover.hovered ? Theme.subtleFillHover : "transparent")
                        Row {
                            id: tabRow
                            anchors.centerIn: parent
                            spacing: 6
                            Text { textFormat: Text.PlainText; text: modelData[0]; color: parent.parent.current ? Theme.accentText : Theme.textPrimary }
                            Text { textFormat: Text.PlainText; text: modelData[1]; color: parent.parent.current ? Theme.accentText : Theme.textPrimary }
                        }
                        HoverHandler { id: tabHover }
                        TapHandler { onTapped: root.frame.selectTab(index) }
                    }
                }
            }
        }
    }

    Loader {
        id: pageLoader
        anchors.fill: parent
        // The pages bring their own margins; wide, they start below the tabs over their top right.
        anchors.topMargin: root.smallWidth2 ? 0 : 48
        anchors.leftMargin: -20
        anchors.rightMargin: -20
        anchors.bottomMargin: -20
        active: root.frame && root.frame.face === 2
        sourceComponent: root.frame && root.frame.currentPage === "ScriptPage" ? scriptPage : acceleratorPage
    }
    Component {
        id: acceleratorPage
        AcceleratorPage {
            objectName: "acceleratorPage"
            viewModel: root.viewModel ? root.viewModel.page : null
            dnsEditor: root.viewModel ? root.viewModel.dnsEditor : null
            settingsViewModel: root.viewModel ? root.viewModel.settings : null
        }
    }
    Component {
        id: scriptPage
        Loader {
            source: root.viewModel ? root.viewModel.scriptPageUrl : ""
            onLoaded: if ("viewModel" in item) item.viewModel = root.viewModel.scriptPageViewModel
        }
    }

    // Waiting for the services, or why they are not there.
    ColumnLayout {
        objectName: "WaitingForService"
        visible: root.frame && root.frame.face !== 2
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 40)
        spacing: 12
        z: 1
        Spinner {
            objectName: "ServiceProgress"
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 45
            implicitHeight: 45
            visible: root.frame && root.frame.face === 0
            running: visible
        }
        Text {
            textFormat: Text.PlainText
            Layout.alignment: Qt.AlignHCenter
            visible: root.frame && root.frame.face === 0
            text: root.t("Loading", "Loading…")
            color: Theme.textPrimary
        }
        Text {
            objectName: "ServiceErrorText"
            Layout.fillWidth: true
            visible: root.frame && root.frame.face === 1
            // What keeps the service from coming up where it is known, else the general advice.
            text: root.frame && root.frame.failureText !== "" ? root.frame.failureText
                  : root.t("L10nAccel_068", "Cannot connect to the acceleration service. Check that the acceleration component is running, grant administrator permissions, and try again.")
            textFormat: Text.PlainText
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            visible: root.frame && root.frame.face === 1
            spacing: 8
            WebButton {
                objectName: "RetryServiceButton"
                accent: true
                enabled: root.frame && !root.frame.retrying
                text: root.t("L10nAccel_069", "Retry connection")
                onClicked: root.frame.retry()
            }
            WebButton {
                text: root.t("LogConsole_ViewLogs", "View logs")
                onClicked: root.frame.viewLogs()
            }
        }
    }
}
