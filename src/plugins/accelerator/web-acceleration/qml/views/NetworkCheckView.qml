// SPDX-License-Identifier: GPL-3.0-or-later
// The network check: the NAT type by STUN with the connectivity mark and the NAT help pages, the
// DNS resolution test over the accelerator's DNS list (whose card edits that list), and the IPv6
// test.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Flickable {
    id: root
    property var model
    property var dnsEditor
    // The catalogue's projects with a domain: [{name, domain}].
    property var projects: []
    function t(key, english) { return model ? model.text(key, english) : english }
    contentHeight: column.implicitHeight
    clip: true
    ScrollBar.vertical: ScrollBar {}
    Component.onCompleted: Theme.applyPalette(this)

    // The help sites of the platforms (their front pages: deep links move).
    readonly property var helpLinks: [
        ["L10nAccel_019", "Xbox NAT documentation", "https://support.xbox.com/"],
        ["L10nAccel_020", "PlayStation NAT documentation", "https://manuals.playstation.net/"],
        ["L10nAccel_021", "Nintendo Switch NAT documentation", "https://www.nintendoswitch.com.cn/"],
        ["L10nAccel_022", "Bungie NAT documentation", "https://help.bungie.net/"],
        ["L10nAccel_023", "Activision NAT documentation", "https://support.activision.com/"],
        ["L10nAccel_024", "Rockstar Games NAT documentation", "https://support.rockstargames.com/"],
        ["L10nAccel_025", "XunYou NAT documentation", "https://www.xunyou.com/"]
    ]

    ColumnLayout {
        id: column
        width: root.width - 12
        spacing: 12

        Section {
            objectName: "natSection"
            Layout.fillWidth: true
            title: root.t("L10nAccel_010", "NAT type test")
            actions: [
                ComboBox {
                    objectName: "stunServer"
                    implicitWidth: 220
                    model: root.model ? root.model.stunAddress : []
                    enabled: root.model && !root.model.isNATChecking
                    currentIndex: root.model ? Math.max(0, model.indexOf(root.model.selectedSTUNAddress)) : 0
                    onActivated: function(index) { root.model.selectedSTUNAddress = model[index] }
                },
                WebButton {
                    objectName: "NATCheckButton"
                    text: root.t("L10nAccel_012", "Test")
                    enabled: root.model && !root.model.isNATChecking
                    onClicked: root.model.natCheck()
                }
            ]
            ValueRow {
                label: root.t("L10nAccel_013", "NAT type:")
                busy: root.model && root.model.isNATChecking
                value: root.model ? root.model.natLevel : ""
                Text {
                    textFormat: Text.PlainText
                    text: "(?)"
                    color: Theme.textSecondary
                    ToolTip.visible: natTipHover.hovered
                    ToolTip.text: root.model ? root.model.natTypeTip : ""
                    HoverHandler { id: natTipHover }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "NATTypeTip"
                Layout.fillWidth: true
                visible: root.model && !root.model.isNATChecking
                text: root.model ? root.model.natTypeTip : ""
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.WordWrap
            }
            ValueRow {
                label: root.t("L10nAccel_014", "Local IP address:")
                busy: root.model && root.model.isNATChecking
                value: root.model ? root.model.localEndPoint : ""
            }
            ValueRow {
                label: root.t("L10nAccel_015", "External IP address:")
                tip: root.t("L10nAccel_016", "If this matches your router's WAN IP address, you are on a public network")
                busy: root.model && root.model.isNATChecking
                value: root.model ? root.model.publicEndPoint : ""
            }
            ValueRow {
                label: root.t("L10nAccel_017", "Internet connectivity:")
                busy: root.model && root.model.isNATChecking
                Text { textFormat: Text.PlainText; objectName: "PingOK"; visible: root.model && root.model.pingOkVisible; text: "\u2714"; color: Theme.severityIcons[1]; font.pixelSize: 16 }
                Text { textFormat: Text.PlainText; objectName: "PingError"; visible: root.model && root.model.pingErrorVisible; text: "\u2716"; color: Theme.critical; font.pixelSize: 16 }
            }
            Text { textFormat: Text.PlainText; text: root.t("L10nAccel_018", "Related links"); color: Theme.textPrimary; font.weight: Font.Bold }
            Flow {
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: root.helpLinks
                    Text {
                        textFormat: Text.PlainText
                        required property var modelData
                        text: root.t(modelData[0], modelData[1])
                        color: Theme.accent
                        font.pixelSize: Theme.captionSize
                        font.underline: linkHover.hovered
                        rightPadding: 10
                        HoverHandler { id: linkHover; cursorShape: Qt.PointingHandCursor }
                        TapHandler { onTapped: Qt.openUrlExternally(modelData[2]) }
                    }
                }
            }
        }

        Section {
            objectName: "dnsSection"
            Layout.fillWidth: true
            title: root.t("L10nAccel_026", "DNS test")
            actions: [
                WebButton {
                    objectName: "DNSCheckButton"
                    text: root.t("L10nAccel_012", "Test")
                    enabled: root.model && root.model.canCheckDns && !root.model.isDNSChecking
                    onClicked: root.model.dnsCheck()
                }
            ]
            Text { textFormat: Text.PlainText; text: root.t("L10nAccel_027", "Test items"); color: Theme.textPrimary; font.weight: Font.Bold }
            RowLayout {
                Layout.fillWidth: true
                Text { textFormat: Text.PlainText; Layout.preferredWidth: 200; text: root.t("L10nAccel_028", "Domain to test"); color: Theme.textPrimary }
                TextField {
                    objectName: "domainPendingTest"
                    Layout.fillWidth: true
                    placeholderText: root.model ? root.model.defaultTestDomain : ""
                    text: root.model ? root.model.domainPendingTest : ""
                    onTextEdited: root.model.domainPendingTest = text
                    color: Theme.textPrimary
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: Theme.controlFill
                        border.color: root.model && !root.model.canCheckDns ? Theme.critical : Theme.controlStroke
                    }
                }
            }
            DnsListCard { Layout.fillWidth: true; editor: root.dnsEditor }
            Text { textFormat: Text.PlainText; text: root.t("L10nAccel_029", "Test results"); color: Theme.textPrimary; font.weight: Font.Bold }
            ValueRow {
                label: root.t("L10nAccel_001", "Latency")
                busy: root.model && root.model.isDNSChecking
                value: root.model ? root.model.dnsTestDelay : ""
            }
            ValueRow {
                label: root.t("L10nAccel_030", "Resolved address")
                busy: root.model && root.model.isDNSChecking
                value: root.model ? root.model.dnsTestResult : ""
            }
        }

        Section {
            objectName: "speedSection"
            Layout.fillWidth: true
            title: root.t("L10nAccel_SpeedTest", "Upstream speed test")
            description: root.t("L10nAccel_SpeedTestHint", "Resolves a project's domain through every DNS server and times each address it gets")
            actions: [
                ComboBox {
                    id: project
                    objectName: "speedProject"
                    implicitWidth: 240
                    model: root.projects
                    textRole: "name"
                    // Names from outside as written (the standard delegate would read them as markup).
                    delegate: ItemDelegate {
                        id: choice
                        required property var modelData
                        required property int index
                        width: ListView.view ? ListView.view.width : implicitWidth
                        highlighted: project.highlightedIndex === index
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: choice.modelData.name
                            font: choice.font
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                    enabled: root.model && !root.model.isSpeedTesting
                },
                WebButton {
                    text: root.t("L10nAccel_012", "Test")
                    enabled: root.model && !root.model.isSpeedTesting && project.currentIndex >= 0
                    onClicked: root.model.speedTest(root.projects[project.currentIndex].domain)
                }
            ]
            ValueRow {
                label: root.t("L10nAccel_SpeedFastestLabel", "Fastest upstream address")
                busy: root.model && root.model.isSpeedTesting
                value: root.model ? root.model.speedTestResult : ""
                valueColor: Theme.textPrimary
            }
            Repeater {
                model: root.model ? root.model.speedTestRows : []
                RowLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    Text { textFormat: Text.PlainText; text: modelData.address; color: Theme.textPrimary; Layout.preferredWidth: 200 }
                    Text { textFormat: Text.PlainText; Layout.fillWidth: true; text: modelData.server; color: Theme.textSecondary; elide: Text.ElideRight }
                    Text { textFormat: Text.PlainText; text: modelData.delay; color: "#808080" }
                }
            }
        }

        Section {
            objectName: "ipv6Section"
            Layout.fillWidth: true
            title: root.t("L10nAccel_031", "IPv6 test")
            actions: [
                WebButton {
                    objectName: "IPv6CheckButton"
                    text: root.t("L10nAccel_012", "Test")
                    enabled: root.model && !root.model.isIPv6Checking
                    onClicked: root.model.ipv6Check()
                }
            ]
            ValueRow {
                label: root.t("L10nAccel_032", "Support status")
                busy: root.model && root.model.isIPv6Checking
                value: root.model ? (root.model.isSupportIPv6 ? root.t("L10nAccel_033", "IPv6 access is supported")
                                                              : root.t("L10nAccel_034", "IPv6 access is not supported")) : ""
                valueColor: root.model && root.model.isSupportIPv6 ? Theme.severityIcons[1] : Theme.critical
            }
            ValueRow {
                objectName: "ipv6AddressRow"
                label: root.t("L10nAccel_035", "IPv6 address")
                breakAfter: ":"
                busy: root.model && root.model.isIPv6Checking
                value: root.model ? root.model.ipv6Address : ""
            }
        }
    }
}
