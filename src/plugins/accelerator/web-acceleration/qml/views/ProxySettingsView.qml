// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy settings page: the local proxy's listening address (this machine first; a warning
// before it listens beyond this machine), the DNS list, the port and the start switches, with a
// reset; and the upstream proxy. Every edit is stored at once.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Flickable {
    id: root
    property var model
    property var dnsEditor
    function t(key, english) { return model ? model.text(key, english) : english }
    contentHeight: column.implicitHeight + 2 * Theme.pageMargin
    clip: true
    ScrollBar.vertical: ScrollBar {}
    Component.onCompleted: Theme.applyPalette(this)

    component Field: TextField {
        color: Theme.textPrimary
        implicitWidth: 200
        background: Rectangle { radius: Theme.controlCornerRadius; color: Theme.controlFill; border.color: Theme.controlStroke }
    }
    component Port: NumericUpDown {
        implicitWidth: 200
        to: 65535
    }

    ColumnLayout {
        id: column
        x: Theme.pageMargin
        y: Theme.pageMargin
        width: root.width - 2 * Theme.pageMargin
        spacing: 12

        Section {
            Layout.fillWidth: true
            title: root.t("CommunityFix_ProxySettings", "Proxy settings")
            actions: [
                WebButton { objectName: "resetButton"; text: root.t("Reset", "reset"); onClicked: root.model.resetSettings() }
            ]
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_SystemProxyIp", "Proxy listening IP address"); color: Theme.textPrimary; wrapMode: Text.WordWrap }
                ComboBox {
                    id: address
                    objectName: "systemProxyIp"
                    editable: true
                    implicitWidth: 200
                    model: root.model ? root.model.systemProxyIps : []
                    currentIndex: root.model ? root.model.systemProxyIps.indexOf(root.model.systemProxyIp) : -1
                    editText: root.model ? root.model.systemProxyIp : ""
                    onActivated: function(index) { root.model.requestSystemProxyIp(textAt(index)) }
                    onAccepted: root.model.requestSystemProxyIp(editText)
                }
            }
            // Asked before the proxy listens beyond this machine.
            Rectangle {
                objectName: "exposedWarning"
                Layout.fillWidth: true
                visible: root.model && (root.model.confirmationNeeded || root.model.exposed)
                implicitHeight: warning.implicitHeight + 24
                radius: Theme.controlCornerRadius
                color: Theme.dark ? "#433519" : "#FFF4CE"
                border.color: Theme.dark ? "#6B5A2E" : "#F2D98C"
                ColumnLayout {
                    id: warning
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: root.model && root.model.confirmationNeeded
                              ? root.t("L10nAccel_ListenExposedAsk", "Listening on %1 lets every device on your network use this proxy and see the sites it accelerates. Listen there anyway?").arg(root.model.pendingAddress)
                              : root.t("L10nAccel_ListenExposed", "The proxy listens beyond this computer: other devices on your network can use it.")
                        color: Theme.textPrimary
                        wrapMode: Text.WordWrap
                    }
                    RowLayout {
                        visible: root.model && root.model.confirmationNeeded
                        WebButton { objectName: "confirmExposed"; text: root.t("L10nAccel_ListenAnyway", "Listen anyway"); onClicked: root.model.confirmExposedAddress() }
                        WebButton { accent: true; text: root.t("L10nAccel_ListenLoopback", "Keep 127.0.0.1"); onClicked: { root.model.cancelExposedAddress(); root.model.requestSystemProxyIp("127.0.0.1") } }
                    }
                }
            }
            DnsListCard { Layout.fillWidth: true; editor: root.dnsEditor }
            RowLayout {
                Layout.fillWidth: true
                // The texts fill the column, so that the column takes the row's free width and the
                // box stands at the right, under the address box.
                ColumnLayout {
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_SystemProxyPortId", "Proxy listening port"); color: Theme.textPrimary; wrapMode: Text.WordWrap }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_SystemProxyPortId_Tip", "Only valid for PAC and System proxy modes"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize; wrapMode: Text.WordWrap }
                }
                Port {
                    objectName: "systemProxyPort"
                    from: 0
                    value: root.model ? root.model.systemProxyPort : 0
                    onValueModified: root.model.systemProxyPort = value
                }
            }
            LabeledSwitch {
                Layout.fillWidth: true
                label: root.t("CommunityFix_AutoRunProxy", "Start routing your connections upon launching Zentra Dadodev")
                checked: root.model && root.model.programStartupRunProxy
                onToggled: root.model.programStartupRunProxy = !checked
            }
            LabeledSwitch {
                Layout.fillWidth: true
                label: root.t("CommunityFix_EnableHttpProxyToHttps", "Enable Http protocol forwarding to Https (requires listening on port 80)")
                checked: root.model && root.model.enableHttpProxyToHttps
                onToggled: root.model.enableHttpProxyToHttps = !checked
            }
            LabeledSwitch {
                Layout.fillWidth: true
                label: root.t("L10nAccel_065", "Check DNS availability when starting acceleration")
                checked: root.model && root.model.proxyBeforeDnsCheck
                onToggled: root.model.proxyBeforeDnsCheck = !checked
            }
            LabeledSwitch {
                Layout.fillWidth: true
                label: root.t("CommunityFix_ProxyOnlyOnScript", "The agent enables only the scripting feature")
                description: root.t("L10nAccel_066", "*Enabling this option disables normal acceleration. Only enable it if you need script features with an upstream proxy")
                checked: root.model && root.model.onlyEnableProxyScript
                onToggled: root.model.onlyEnableProxyScript = !checked
            }
        }

        Section {
            Layout.fillWidth: true
            title: root.t("Settings_Proxy_TwoLevelAgent", "Secondary agent")
            description: root.t("L10nAccel_067", "*Only enable this option with a correctly configured upstream proxy; otherwise acceleration will not work. Restart acceleration for changes to take effect")
            actions: [
                ToggleSwitch {
                    checked: root.model && root.model.twoLevelAgentEnable
                    onToggleRequested: root.model.twoLevelAgentEnable = !checked
                }
            ]
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_ProxyType", "Proxy type"); color: Theme.textPrimary }
                ComboBox {
                    implicitWidth: 200
                    model: ["Http", "Socks4", "Socks5"]
                    currentIndex: root.model ? root.model.twoLevelAgentProxyType : 2
                    onActivated: function(index) { root.model.twoLevelAgentProxyType = index }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_IPAddress", "address"); color: Theme.textPrimary }
                Field { text: root.model ? root.model.twoLevelAgentIp : ""; onEditingFinished: root.model.twoLevelAgentIp = text }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_Port", "port"); color: Theme.textPrimary }
                Port {
                    from: 80
                    value: root.model ? root.model.twoLevelAgentPort : 80
                    onValueModified: root.model.twoLevelAgentPort = value
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_UserName", "The user name"); color: Theme.textPrimary }
                Field { text: root.model ? root.model.twoLevelAgentUserName : ""; onEditingFinished: root.model.twoLevelAgentUserName = text }
            }
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: root.t("Settings_Proxy_Password", "password"); color: Theme.textPrimary }
                Field {
                    id: password
                    echoMode: TextInput.Password
                    revealPasswordButton: true
                    text: root.model ? root.model.twoLevelAgentPassword : ""
                    onEditingFinished: root.model.twoLevelAgentPassword = text
                }
            }
        }
    }
}
