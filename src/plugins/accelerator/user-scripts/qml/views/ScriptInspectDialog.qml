// SPDX-License-Identifier: GPL-3.0-or-later
// The add-and-inspect dialog's content. On top, while the dialog adds by address, the address
// card: the address box (Enter fetches), paste, fetch and inspect, a local file, and the places
// to get scripts from. Below it one of: the busy card while a script is read, the ready hint
// before the first read, the error bar after a failed one, or what the script will do - its
// summary, warnings, rules, permissions, requires, links and raw header. At the bottom, for an
// installable script, the two install options. Every value comes from `inspector`. Shown on its
// own (`chrome`), it draws its title and buttons too; the script page's dialog host draws those
// itself.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

ScriptPalette {
    id: root
    required property var inspector
    property bool chrome: false
    readonly property string mono: "Cascadia Mono, Consolas, DejaVu Sans Mono, monospace"
    readonly property color accentPillFill: Theme.highContrast ? "#000000" : (Theme.dark ? "#163C5C" : "#DEEEFF")
    readonly property color accentPillInk: Theme.highContrast ? "#1AEBFF" : (Theme.dark ? "#B7DDFF" : "#174B73")
    background: Rectangle { color: root.chrome ? Theme.windowBackground : "transparent" }

    // A card of the dialog.
    component InspectCard: Rectangle {
        default property alias content: inner.data
        property alias spacing: inner.spacing
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 16
        radius: Theme.controlCornerRadius
        color: Theme.cardBackground
        border.width: 1
        border.color: Theme.cardBorder
        ColumnLayout {
            id: inner
            x: 10
            y: 8
            width: parent.width - 20
            spacing: 6
        }
    }

    // A pill: plain, "accent" or "warning" (the caution colours).
    component Pill: Rectangle {
        id: pill
        property string text
        property string kind: ""
        property bool monospace: false
        implicitWidth: Math.min(pillLabel.implicitWidth + 14, parent ? parent.width : 10000)
        implicitHeight: pillLabel.implicitHeight + 4
        radius: 9
        color: kind === "accent" ? root.accentPillFill
               : kind === "warning" ? Theme.severityBackgrounds[2]
               : (Theme.highContrast ? "#000000" : Theme.subtleFillSecondary)
        border.width: Theme.highContrast ? 1 : 0
        border.color: Theme.textSecondary
        Label {
            id: pillLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pill.width - 14)
            text: pill.text
            elide: Text.ElideMiddle
            color: pill.kind === "accent" ? root.accentPillInk
                   : pill.kind === "warning" ? Theme.severityIcons[2] : Theme.textSecondary
            font.pixelSize: 12
            font.family: pill.monospace ? root.mono : Theme.fontFamily
        }
    }

    // A card title with a count pill.
    component CardHeader: RowLayout {
        property string title
        property int count: 0
        property string kind: ""
        property string countName: ""
        spacing: 6
        Label {
            textFormat: Text.PlainText
            text: parent.title
            color: Theme.textPrimary
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignVCenter
        }
        Pill { objectName: parent.countName; text: String(parent.count); kind: parent.kind; Layout.alignment: Qt.AlignVCenter }
    }

    // A box of rules, one per line (the first of a long list, and a line counting the others).
    component RuleBox: Rectangle {
        property var rules: []
        property string more: ""
        property bool showNone: false
        Layout.fillWidth: true
        implicitHeight: ruleColumn.implicitHeight + 10
        radius: 6
        color: Theme.controlAltFillSecondary
        border.width: 1
        border.color: Theme.cardBorder
        ColumnLayout {
            id: ruleColumn
            x: 9
            y: 5
            width: parent.width - 18
            spacing: 2
            Label {
                textFormat: Text.PlainText
                visible: parent.parent.showNone
                text: root.inspector.text("Script_Inspect_None")
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
            Repeater {
                model: parent.parent.rules
                Label {
                    textFormat: Text.PlainText
                    required property string modelData
                    Layout.fillWidth: true
                    text: modelData
                    color: Theme.textPrimary
                    font.family: root.mono
                    font.pixelSize: 12
                    wrapMode: Text.WrapAnywhere
                }
            }
            Label {
                textFormat: Text.PlainText
                visible: text.length > 0
                text: parent.parent.more
                color: Theme.textSecondary
                font.pixelSize: Theme.captionSize
            }
        }
    }

    // One row of the links card: a label, the address and a button, placed by bindings (the
    // wrapping address's height follows its width, which a grid layout kept from its first,
    // narrow layout, drawing one row's label over the next).
    component LinkRow: Item {
        id: linkRow
        property string label
        property string address
        property string iconKey
        property string tip
        signal action()
        Layout.fillWidth: true
        implicitWidth: 84 + linkAddress.implicitWidth + 8 + linkButton.implicitWidth
        implicitHeight: Math.max(linkLabel.implicitHeight, linkAddress.implicitHeight, linkButton.implicitHeight)
        Label {
            id: linkLabel
            textFormat: Text.PlainText
            width: 76
            y: Math.round((linkRow.height - height) / 2)
            text: linkRow.label
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
            wrapMode: Text.Wrap
        }
        Label {
            id: linkAddress
            textFormat: Text.PlainText
            x: 84
            width: Math.max(0, linkRow.width - x - 8 - linkButton.width)
            y: Math.round((linkRow.height - height) / 2)
            text: linkRow.address
            color: Theme.textPrimary
            font.family: root.mono
            font.pixelSize: 12
            wrapMode: Text.WrapAnywhere
        }
        ScriptButton {
            id: linkButton
            x: linkRow.width - width
            y: Math.round((linkRow.height - height) / 2)
            transparent: true
            iconKey: linkRow.iconKey
            iconSize: 13
            leftPadding: 6
            rightPadding: 6
            topPadding: 3
            bottomPadding: 3
            tip: linkRow.tip
            onClicked: linkRow.action()
        }
    }

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            textFormat: Text.PlainText
            visible: root.chrome
            Layout.leftMargin: 24
            Layout.topMargin: 24
            text: root.inspector.dialogTitle
            font.pixelSize: Theme.subtitleSize
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: root.chrome ? 24 : 6
            Layout.rightMargin: root.chrome ? 24 : 6
            Layout.topMargin: 2
            Layout.bottomMargin: 4
            spacing: 8

            // The address card.
            InspectCard {
                objectName: "inspectUrlCard"
                visible: root.inspector.showUrlInputBar
                spacing: 8
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    TextField {
                        id: urlBox
                        objectName: "inspectUrl"
                        Layout.fillWidth: true
                        enabled: !root.inspector.isBusy
                        placeholderText: root.inspector.text("Script_QuickPastePlaceholder")
                        text: root.inspector.urlInput
                        onTextEdited: root.inspector.urlInput = text
                        // Enter fetches, as the fetch button does.
                        Keys.onReturnPressed: root.inspector.inspectUrl()
                        Keys.onEnterPressed: root.inspector.inspectUrl()
                    }
                    ScriptButton {
                        objectName: "inspectPaste"
                        enabled: !root.inspector.isBusy
                        text: root.inspector.text("Script_Paste")
                        onClicked: root.inspector.pasteUrl()
                    }
                    ScriptButton {
                        objectName: "inspectFetch"
                        accent: true
                        enabled: !root.inspector.isBusy
                        text: root.inspector.text("Script_Inspect_FetchButton")
                        onClicked: root.inspector.inspectUrl()
                    }
                }
                GridLayout {
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 8
                    ScriptButton {
                        objectName: "inspectPickFile"
                        Layout.alignment: Qt.AlignTop
                        enabled: !root.inspector.isBusy
                        iconKey: "folder"
                        iconSize: 13
                        leftPadding: 9
                        rightPadding: 9
                        topPadding: 4
                        bottomPadding: 4
                        text: root.inspector.text("Script_Inspect_SwitchLocalButton")
                        onClicked: root.inspector.pickLocalFile()
                    }
                    Flow {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        layoutDirection: Qt.RightToLeft
                        spacing: 4
                        // Right to left: the last is drawn first.
                        ScriptButton {
                            transparent: true
                            iconKey: "globe"
                            iconSize: 13
                            text: root.inspector.text("Script_Source_GreasyFork")
                            tip: root.inspector.text("Script_OpenGreasyForkTip")
                            onClicked: root.inspector.openGreasyFork()
                        }
                        ScriptButton {
                            transparent: true
                            iconKey: "globe"
                            iconSize: 13
                            text: root.inspector.text("Script_Source_ScriptCat")
                            tip: root.inspector.text("Script_OpenScriptCatTip")
                            onClicked: root.inspector.openScriptCat()
                        }
                        ScriptButton {
                            objectName: "inspectWorkshop"
                            transparent: true
                            iconKey: "store"
                            iconSize: 13
                            text: root.inspector.text("ScriptStore")
                            onClicked: root.inspector.openScriptStore()
                        }
                        Label {
                            textFormat: Text.PlainText
                            height: 30
                            rightPadding: 2
                            verticalAlignment: Text.AlignVCenter
                            text: root.inspector.text("Script_GetScriptsFrom")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                }
            }

            Flickable {
                id: scroller
                objectName: "inspectScroller"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                readonly property bool overflows: contentHeight > height
                // Shown whenever the body is taller than its place, not only while it moves: a
                // card cut at the lower edge then reads as more to scroll to, not as a broken one.
                ScrollBar.vertical: ScrollBar {
                    id: bodyBar
                    policy: scroller.overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }

                // The lower edge fades while there is more below it.
                Rectangle {
                    objectName: "inspectMoreBelow"
                    z: 1
                    width: body.width
                    height: 24
                    y: scroller.contentY + scroller.height - height
                    visible: scroller.overflows && !scroller.atYEnd
                    gradient: Gradient {
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: root.chrome ? Theme.windowBackground : Theme.dialogBackground }
                    }
                }

                ColumnLayout {
                    id: body
                    // The cards keep clear of the bar, also while it fades out after the body has
                    // come to fit (a dialog first laid out smaller), and keep their width when it
                    // comes or goes.
                    width: scroller.width - bodyBar.width - 4
                    spacing: 8

                    // Reading a script.
                    InspectCard {
                        objectName: "inspectBusy"
                        visible: root.inspector.isBusy
                        ColumnLayout {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.topMargin: 14
                            Layout.bottomMargin: 14
                            spacing: 8
                            BusyIndicator {
                                Layout.alignment: Qt.AlignHCenter
                                Layout.preferredWidth: 24
                                Layout.preferredHeight: 24
                                running: root.inspector.isBusy
                            }
                            Label {
                                textFormat: Text.PlainText
                                Layout.alignment: Qt.AlignHCenter
                                text: root.inspector.text("Script_Inspect_Fetching")
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                            }
                        }
                    }

                    // Before the first read.
                    InspectCard {
                        objectName: "inspectReady"
                        visible: root.inspector.showReadyHint
                        spacing: 4
                        RowLayout {
                            spacing: 6
                            Icon {
                                Layout.preferredWidth: 15
                                Layout.preferredHeight: 15
                                key: "code"
                                color: Theme.textPrimary
                            }
                            Label {
                                textFormat: Text.PlainText
                                text: root.inspector.text("Script_Inspect_DialogTitleAdd")
                                color: Theme.textPrimary
                                font.weight: Font.DemiBold
                            }
                        }
                        Label {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: root.inspector.text("Script_Inspect_ReadyHint")
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                            wrapMode: Text.Wrap
                        }
                    }

                    InfoBox {
                        objectName: "inspectError"
                        Layout.fillWidth: true
                        visible: root.inspector.hasError
                        severity: 3
                        message: root.inspector.errorMessage
                    }

                    // What the script will do.
                    ColumnLayout {
                        objectName: "inspectResult"
                        visible: root.inspector.hasResult
                        Layout.fillWidth: true
                        spacing: 8

                        InspectCard {
                            objectName: "inspectSummary"
                            GridLayout {
                                Layout.fillWidth: true
                                columns: 3
                                columnSpacing: 10
                                Rectangle {
                                    Layout.preferredWidth: 44
                                    Layout.preferredHeight: 44
                                    Layout.alignment: Qt.AlignTop
                                    radius: 8
                                    color: Theme.controlAltFillSecondary
                                    border.width: 1
                                    border.color: Theme.cardBorder
                                    clip: true
                                    Image {
                                        id: scriptIcon
                                        objectName: "inspectIcon"
                                        anchors.fill: parent
                                        anchors.margins: 5
                                        source: Pictures.remote(root.inspector.scriptIconUrl)
                                        fillMode: Image.PreserveAspectFit
                                        smooth: true
                                        mipmap: true
                                        asynchronous: true
                                        visible: status === Image.Ready
                                    }
                                    // The script icon when the script names none or it fails to load.
                                    Icon {
                                        anchors.centerIn: parent
                                        width: 24
                                        height: 24
                                        visible: scriptIcon.status !== Image.Ready
                                        key: "code"
                                        color: Theme.textSecondary
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 4
                                    Flow {
                                        Layout.fillWidth: true
                                        spacing: 6
                                        Label {
                                            textFormat: Text.PlainText
                                            objectName: "inspectName"
                                            width: Math.min(implicitWidth, parent.width)
                                            height: Math.max(implicitHeight, 22)
                                            verticalAlignment: Text.AlignVCenter
                                            text: root.inspector.scriptName
                                            color: Theme.textPrimary
                                            font.weight: Font.DemiBold
                                            wrapMode: Text.Wrap
                                        }
                                        Pill { objectName: "inspectVersion"; y: 2; text: root.inspector.scriptVersion }
                                        Pill {
                                            y: 2
                                            visible: root.inspector.sourceOriginLabel.length > 0
                                            text: root.inspector.sourceOriginLabel
                                            kind: "accent"
                                        }
                                        Pill {
                                            objectName: "inspectBadge"
                                            y: 2
                                            visible: root.inspector.isAddMode
                                            text: root.inspector.installModeBadge
                                            kind: root.inspector.isUpgradeOrReplace ? "warning" : "accent"
                                        }
                                    }
                                    Label {
                                        textFormat: Text.PlainText
                                        objectName: "inspectDescription"
                                        Layout.fillWidth: true
                                        visible: root.inspector.hasDescription
                                        text: root.inspector.scriptDescription
                                        color: Theme.textSecondary
                                        font.pixelSize: Theme.captionSize
                                        wrapMode: Text.Wrap
                                    }
                                    Flow {
                                        Layout.fillWidth: true
                                        spacing: 12
                                        Repeater {
                                            // "Run At: document-end", with the colon of the language.
                                            readonly property string form: root.inspector.text("Format_LabelValue__")
                                            model: [root.inspector.scriptAuthorLine,
                                                    form.replace("{0}", () => root.inspector.text("Script_Inspect_LabelRunAt"))
                                                        .replace("{1}", () => root.inspector.runAt),
                                                    form.replace("{0}", () => root.inspector.text("Script_Inspect_LabelSize"))
                                                        .replace("{1}", () => root.inspector.sizeDisplay)]
                                            Label {
                                                textFormat: Text.PlainText
                                                required property var modelData
                                                text: modelData
                                                color: Theme.textSecondary
                                                font.pixelSize: Theme.captionSize
                                            }
                                        }
                                    }
                                }
                                ScriptButton {
                                    objectName: "inspectHomepage"
                                    Layout.alignment: Qt.AlignTop
                                    visible: root.inspector.hasHomepageUrl
                                    iconKey: "link"
                                    iconSize: 13
                                    text: root.inspector.text("Script_OpenHomepage")
                                    tip: root.inspector.homepageUrl
                                    onClicked: root.inspector.openHomepage()
                                }
                            }
                        }

                        Repeater {
                            model: root.inspector.warnings
                            Rectangle {
                                required property var modelData
                                readonly property int level: modelData.isCritical ? 3 : (modelData.isWarning ? 2 : 0)
                                Layout.fillWidth: true
                                implicitHeight: warn.implicitHeight + 14
                                radius: 6
                                color: level === 0 ? Theme.subtleFillSecondary : Theme.severityBackgrounds[level]
                                border.width: 1
                                border.color: level === 0 ? Theme.cardBorder : Theme.severityIcons[level]
                                GridLayout {
                                    id: warn
                                    x: 9
                                    y: 7
                                    width: parent.width - 18
                                    columns: 2
                                    columnSpacing: 8
                                    Icon {
                                        Layout.alignment: Qt.AlignTop
                                        Layout.preferredWidth: 14
                                        Layout.preferredHeight: 14
                                        key: ["info", "check", "warning", "error"][parent.parent.level]
                                        color: Theme.severityIcons[parent.parent.level]
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label {
                                            textFormat: Text.PlainText
                                            Layout.fillWidth: true
                                            text: modelData.title
                                            font.weight: Font.DemiBold
                                            color: Theme.textPrimary
                                            wrapMode: Text.Wrap
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            Layout.fillWidth: true
                                            text: modelData.detail
                                            wrapMode: Text.Wrap
                                            color: Theme.textSecondary
                                            font.pixelSize: Theme.captionSize
                                        }
                                    }
                                }
                            }
                        }

                        InspectCard {
                            objectName: "inspectMatchRules"
                            CardHeader {
                                title: root.inspector.text("Script_Inspect_SectionMatchRules")
                                count: root.inspector.matchRulesCount
                                countName: "inspectMatchRulesCount"
                                kind: "accent"
                            }
                            RuleBox {
                                objectName: "inspectMatchRuleBox"
                                rules: root.inspector.matchRules
                                more: root.inspector.matchRulesMore
                                showNone: !root.inspector.hasMatchRules
                            }
                        }

                        InspectCard {
                            objectName: "inspectExcludeRules"
                            visible: root.inspector.hasExcludeRules
                            CardHeader {
                                title: root.inspector.text("Script_Inspect_SectionExcludeRules")
                                count: root.inspector.excludeRulesCount
                                countName: "inspectExcludeRulesCount"
                            }
                            RuleBox { rules: root.inspector.excludeRules; more: root.inspector.excludeRulesMore }
                        }

                        InspectCard {
                            objectName: "inspectPermissions"
                            visible: root.inspector.hasPermissions
                            Label {
                                textFormat: Text.PlainText
                                text: root.inspector.text("Script_Inspect_SectionPermissions")
                                color: Theme.textPrimary
                                font.weight: Font.DemiBold
                            }
                            Flow {
                                Layout.fillWidth: true
                                visible: root.inspector.hasGrants
                                spacing: 5
                                Repeater {
                                    model: root.inspector.grants
                                    Pill { required property string modelData; text: modelData; kind: "warning"; monospace: true }
                                }
                                Pill { visible: text.length > 0; text: root.inspector.grantsMore }
                            }
                            Flow {
                                Layout.fillWidth: true
                                visible: root.inspector.hasConnects
                                spacing: 5
                                Repeater {
                                    model: root.inspector.connects
                                    Pill { required property string modelData; text: modelData; monospace: true }
                                }
                                Pill { visible: text.length > 0; text: root.inspector.connectsMore }
                            }
                        }

                        InspectCard {
                            objectName: "inspectRequires"
                            visible: root.inspector.hasRequires
                            CardHeader {
                                title: root.inspector.text("Script_Inspect_SectionRequires")
                                count: root.inspector.requiresCount
                                countName: "inspectRequiresCount"
                            }
                            RuleBox { rules: root.inspector.requires; more: root.inspector.requiresMore }
                        }

                        InspectCard {
                            objectName: "inspectLinks"
                            spacing: 5
                            Label {
                                textFormat: Text.PlainText
                                text: root.inspector.text("Script_Inspect_SectionLinks")
                                color: Theme.textPrimary
                                font.weight: Font.DemiBold
                            }
                            LinkRow {
                                visible: root.inspector.hasHomepageUrl
                                label: root.inspector.text("Script_Inspect_LabelHomepage")
                                address: root.inspector.homepageUrl
                                iconKey: "link"
                                tip: root.inspector.text("Script_OpenHomepage")
                                onAction: root.inspector.openHomepage()
                            }
                            LinkRow {
                                objectName: "inspectDownloadUrl"
                                visible: root.inspector.hasDownloadUrl
                                label: root.inspector.text("Script_Inspect_LabelDownloadUrl")
                                address: root.inspector.downloadUrl
                                iconKey: "copy"
                                tip: root.inspector.text("Copy")
                                onAction: root.inspector.copyDownloadUrl()
                            }
                            LinkRow {
                                visible: root.inspector.hasUpdateUrl
                                label: root.inspector.text("Script_Inspect_LabelUpdateUrl")
                                address: root.inspector.updateUrl
                                iconKey: "copy"
                                tip: root.inspector.text("Copy")
                                onAction: root.inspector.copyUpdateUrl()
                            }
                        }

                        // The raw header, collapsed whenever the dialog opens.
                        ColumnLayout {
                            objectName: "inspectRawHeader"
                            Layout.fillWidth: true
                            visible: root.inspector.hasHeaderPreview
                            spacing: 4
                            property bool expanded: false
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                ScriptButton {
                                    objectName: "inspectRawHeaderToggle"
                                    Layout.fillWidth: true
                                    transparent: true
                                    iconKey: parent.parent.expanded ? "chevronUp" : "chevronDown"
                                    iconSize: 12
                                    text: root.inspector.text("Script_Inspect_SectionRawHeader")
                                    onClicked: parent.parent.expanded = !parent.parent.expanded
                                }
                                // The header whole (the box shows its start).
                                ScriptButton {
                                    objectName: "inspectCopyHeader"
                                    transparent: true
                                    iconKey: "copy"
                                    iconSize: 13
                                    tip: root.inspector.text("Copy")
                                    onClicked: root.inspector.copyHeader()
                                }
                            }
                            ScrollView {
                                Layout.fillWidth: true
                                Layout.preferredHeight: Math.min(180, header.implicitHeight + 2)
                                visible: parent.expanded
                                clip: true
                                TextArea {
                                    id: header
                                    textFormat: TextEdit.PlainText
                                    objectName: "inspectHeaderText"
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.NoWrap
                                    text: root.inspector.headerPreview
                                    color: Theme.textPrimary
                                    font.family: root.mono
                                    font.pixelSize: 12
                                }
                            }
                        }
                    }
                }
            }

            // The install options of an installable script.
            InspectCard {
                objectName: "inspectOptions"
                visible: root.inspector.canConfirmInstall
                Flow {
                    Layout.fillWidth: true
                    spacing: 16
                    CheckBox {
                        objectName: "inspectEnableAfterAdd"
                        text: root.inspector.text("Script_Inspect_EnableAfterAdd")
                        checked: root.inspector.enableAfterAdd
                        onToggled: root.inspector.enableAfterAdd = checked
                    }
                    CheckBox {
                        objectName: "inspectCompileRequires"
                        text: root.inspector.text("Script_Inspect_CompileRequires")
                        checked: root.inspector.compileRequires
                        onToggled: root.inspector.compileRequires = checked
                    }
                }
            }
        }

        RowLayout {
            visible: root.chrome
            Layout.alignment: Qt.AlignRight
            Layout.margins: 24
            spacing: 8
            ScriptButton {
                accent: true
                text: root.inspector.confirmButtonText
                enabled: root.inspector.canConfirmInstall
            }
            ScriptButton { text: root.inspector.text("Cancel") }
        }
    }
}
