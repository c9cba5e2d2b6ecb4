// SPDX-License-Identifier: GPL-3.0-or-later
// The host's settings page: general choices (usage statistics, start at logon, updates, tray icon,
// language, font), display (theme, accent, background, material, advertisements), the menu order,
// storage folders with their sizes, Steam and plugins. Every choice is stored at once; one that
// applies only at the next start says so under its label. On a narrow window a row's controls go
// below its label.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Lumora.Controls

PageBase {
    id: page
    objectName: "settingsPage"
    property var viewModel
    title: viewModel ? viewModel.name : ""
    Component.onCompleted: {
        Theme.applyPalette(page)
        if (viewModel)
            viewModel.refreshStorageSizes()
    }
    // The main window hands the view model over after the page is made.
    onViewModelChanged: if (viewModel) viewModel.refreshStorageSizes()
    // A label of the text table, in the language this run started with.
    function label(key) { return Texts.text(key) }
    readonly property bool narrow: width < 720
    // The width a section card gives its rows.
    readonly property real rowWidth: column.width - 32
    // The entries of one section of the view model's choices.
    function entries(list, section) {
        const found = []
        for (let i = 0; i < list.length; ++i) {
            if (list[i].section === section)
                found.push(list[i])
        }
        return found
    }

    // A row of the page: the label with its description, the value, and the row's controls
    // beside them; on a narrow page the label wraps and the lists get narrower.
    component Row2: RowLayout {
        id: row
        property string label
        property string description
        property string value
        // The value's name for the automation of test builds ("storageSize:App").
        property string valueName
        default property alias trailing: trailingItem.data
        Layout.fillWidth: true
        // A row of two lines keeps clear of its neighbours, as the control of a one-line row does.
        Layout.topMargin: description.length > 0 ? 4 : 0
        Layout.bottomMargin: description.length > 0 ? 4 : 0
        spacing: 12
        // The label takes the room the controls leave: its texts wrap rather than push them. Their
        // width is worked out from the page's, not taken from the layout: a layout does not look
        // again at a height that changes while it arranges (a wrapped text's, once it has its
        // width), so a two-line description would run into the next row.
        Item {
            id: labelBox
            readonly property real expectedWidth: Math.max(80, page.rowWidth - row.spacing
                                                              - trailingItem.implicitWidth
                                                              - (valueText.visible ? valueText.Layout.maximumWidth + row.spacing : 0))
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            Layout.minimumWidth: 80
            implicitHeight: labelText.implicitHeight + (descriptionText.visible ? 2 + descriptionText.implicitHeight : 0)
            Text {
                id: labelText
                textFormat: Text.PlainText
                width: labelBox.expectedWidth
                text: row.label
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            Text {
                id: descriptionText
                objectName: row.objectName + ":description"
                textFormat: Text.PlainText
                y: labelText.implicitHeight + 2
                width: labelBox.expectedWidth
                visible: row.description.length > 0
                text: row.description
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
            }
        }
        Text {
            id: valueText
            objectName: row.valueName
            textFormat: Text.PlainText
            visible: text.length > 0
            text: row.value
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            elide: Text.ElideMiddle
            Layout.maximumWidth: Math.min(implicitWidth, page.rowWidth / 3)
        }
        // The row's controls side by side, each where a click reaches it.
        RowLayout {
            id: trailingItem
            spacing: 8
        }
    }

    // An on/off choice of the view model.
    component SwitchRow: Row2 {
        id: switchRow
        required property var modelData
        objectName: "setting:" + modelData.key
        label: modelData.label
        description: modelData.description
        ToggleSwitch {
            objectName: "switch:" + switchRow.modelData.key
            styleClass: "LeftContent"
            enabled: switchRow.modelData.available
            checked: switchRow.modelData.checked
            Accessible.name: switchRow.modelData.label
            onToggleRequested: page.viewModel.setSwitch(switchRow.modelData.key, !checked)
        }
    }
    // The page's drop-down lists: a name longer than the narrow list ends in "…" (the full name
    // is in the list it opens), where the plain text field would be cut off mid-letter.
    // On a narrow page a list is as wide as its longest name needs, at least 150, and leaves the
    // label 140 pixels of the row.
    component ChoiceBox: ComboBox {
        id: choiceBox
        property real widestText: 0
        function measure() {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                nameMetrics.text = textAt(i)
                widest = Math.max(widest, nameMetrics.advanceWidth)
            }
            widestText = Math.ceil(widest)
        }
        onCountChanged: measure()
        onFontChanged: measure()
        Component.onCompleted: measure()
        Layout.preferredWidth: page.narrow
            ? Math.min(page.rowWidth - 152, Math.max(150, widestText + contentItem.leftPadding + contentItem.rightPadding
                                                         + leftPadding + rightPadding + 1))
            : 240
        TextMetrics { id: nameMetrics; font: choiceBox.font }
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: 12
            // The box itself keeps the arrow's room beside its content.
            rightPadding: 4
            text: choiceBox.displayText
            font: choiceBox.font
            color: choiceBox.enabled ? Theme.textPrimary : Theme.textSecondary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    // A choice from a list of the view model; one this system cannot give is switched off.
    component ListRow: Row2 {
        id: listRow
        required property var modelData
        objectName: "setting:" + modelData.key
        label: modelData.label
        description: modelData.description
        ChoiceBox {
            objectName: "choice:" + listRow.modelData.key
            enabled: listRow.modelData.available
            model: listRow.modelData.items
            textRole: "name"
            currentIndex: listRow.modelData.index
            Accessible.name: listRow.modelData.label
            onActivated: function(index) { page.viewModel.setChoice(listRow.modelData.key, listRow.modelData.items[index].value) }
        }
    }
    // A value between two ends, stored when the handle is let go.
    component SliderRow: Row2 {
        id: sliderRow
        required property var modelData
        objectName: "setting:" + modelData.key
        label: modelData.label
        // "80%" in English and Chinese alike: no space before the sign.
        value: Math.round(slider.value * 100) + "%"
        Slider {
            id: slider
            objectName: "slider:" + sliderRow.modelData.key
            from: sliderRow.modelData.from
            to: sliderRow.modelData.to
            stepSize: sliderRow.modelData.step
            value: sliderRow.modelData.value
            Layout.preferredWidth: page.narrow ? 120 : 200
            Accessible.name: sliderRow.modelData.label
            onPressedChanged: if (!pressed) page.viewModel.setSlider(sliderRow.modelData.key, value)
            Keys.onReleased: page.viewModel.setSlider(sliderRow.modelData.key, value)
        }
    }

    // What the rows really take: a wrapped label can make a row taller than it first said, and
    // the page scrolls over all of it.
    Item {
        width: parent.width
        implicitHeight: Math.max(column.implicitHeight, column.childrenRect.height)
        height: implicitHeight

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 16

            PageCard {
                objectName: "general"
                header: page.label("Settings_General")
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.switches, "general") : []
                    delegate: SwitchRow {}
                }
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.choices, "general") : []
                    delegate: ListRow {}
                }
                // The language applies at the next start; the description says so.
                Row2 {
                    objectName: "languageRow"
                    label: page.label("Settings_Language")
                    description: page.label("Settings_Language_RestartRequired")
                    ChoiceBox {
                        objectName: "language"
                        model: page.viewModel ? page.viewModel.languages : []
                        textRole: "name"
                        currentIndex: page.viewModel ? page.viewModel.languageIndex : 0
                        onActivated: function(index) { page.viewModel.selectLanguage(page.viewModel.languages[index].key) }
                    }
                }
                Row2 {
                    objectName: "fontRow"
                    label: page.label("Settings_Fonts")
                    description: page.label("Settings_UI_DefaultFonts")
                    ChoiceBox {
                        objectName: "font"
                        model: page.viewModel ? page.viewModel.fonts : []
                        textRole: "name"
                        currentIndex: page.viewModel ? page.viewModel.fontIndex : 0
                        onActivated: function(index) { page.viewModel.selectFont(page.viewModel.fonts[index].key) }
                    }
                }
            }

            PageCard {
                objectName: "display"
                header: page.label("Settings_UI")
                Row2 {
                    label: page.label("Settings_UI_StartDefaultPage")
                    ChoiceBox {
                        objectName: "startPage"
                        model: page.viewModel ? page.viewModel.menuTabs : []
                        textRole: "name"
                        currentIndex: page.viewModel ? page.viewModel.startPageIndex : -1
                        onActivated: function(index) { page.viewModel.startPageIndex = index }
                    }
                }
                Row2 {
                    label: page.label("Settings_Theme")
                    ChoiceBox {
                        objectName: "theme"
                        model: page.viewModel ? page.viewModel.themes : []
                        currentIndex: page.viewModel ? page.viewModel.themeIndex : 0
                        onActivated: function(index) { page.viewModel.themeIndex = index }
                    }
                }
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.choices, "display") : []
                    delegate: ListRow {}
                }
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.sliders, "display") : []
                    delegate: SliderRow {}
                }
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.switches, "display") : []
                    delegate: SwitchRow {}
                }
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.switches, "background") : []
                    delegate: SwitchRow {}
                }
                // The background picture: choose or reset it, its opacity, fitting and a preview.
                ColumnLayout {
                    objectName: "backgroundImage"
                    readonly property bool on: {
                        const list = page.viewModel ? page.entries(page.viewModel.switches, "background") : []
                        return list.length > 0 && list[0].checked
                    }
                    visible: on
                    Layout.fillWidth: true
                    spacing: 6
                    Row2 {
                        label: page.label("Settings_UI_BackgroundImagePreview")
                        Image {
                            objectName: "backgroundPreview"
                            source: page.viewModel ? page.viewModel.backgroundImage : ""
                            sourceSize.width: 160
                            sourceSize.height: 90
                            width: 160
                            height: 90
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            Layout.preferredWidth: 160
                            Layout.preferredHeight: 90
                        }
                        Button {
                            objectName: "chooseBackground"
                            text: page.label("Settings_UI_SelectImage")
                            onClicked: page.viewModel.selectBackgroundImage()
                        }
                        Button {
                            text: page.label("Reset")
                            onClicked: page.viewModel.resetBackgroundImage()
                        }
                    }
                    Repeater {
                        model: page.viewModel ? page.entries(page.viewModel.sliders, "background") : []
                        delegate: SliderRow {}
                    }
                    Repeater {
                        model: page.viewModel ? page.entries(page.viewModel.choices, "background") : []
                        delegate: ListRow {}
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    text: page.label("Settings_ThemeAccent")
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.bodySize
                }
                Repeater {
                    model: page.viewModel ? page.entries(page.viewModel.switches, "accent") : []
                    delegate: SwitchRow {}
                }
                // A grid of as many columns as fit (nine at most): its height follows from them, so the
                // page's layout knows it (a flow's height would only follow its width after layout).
                Grid {
                    objectName: "accentPalette"
                    columns: Math.max(1, Math.min(9, Math.floor((column.width - 32) / 49)))
                    spacing: 1
                    Repeater {
                        model: page.viewModel ? page.viewModel.accentPalette : []
                        // A swatch: a click picks it; the wheel goes on to the page.
                        delegate: Rectangle {
                            id: swatch
                            required property string modelData
                            required property int index
                            readonly property bool selectedAccent: !!page.viewModel && page.viewModel.accentIndex === index
                            objectName: "swatch:" + modelData
                            width: 48
                            height: 48
                            radius: Theme.controlCornerRadius
                            color: modelData
                            border.width: 2
                            border.color: area.containsMouse || selectedAccent ? Theme.focusStroke : "transparent"
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData
                            Accessible.onPressAction: page.viewModel.selectAccent(modelData)
                            MouseArea {
                                id: area
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: page.viewModel.selectAccent(swatch.modelData)
                            }
                            Rectangle {
                                visible: swatch.selectedAccent
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 2
                                width: 20
                                height: 20
                                radius: 4
                                color: Theme.focusStroke
                                Icon { anchors.centerIn: parent; width: 16; height: 16; key: "check"; color: swatch.modelData }
                            }
                        }
                    }
                }
                Row2 {
                    objectName: "customAccent"
                    label: page.label("Settings_UI_CustomColor")
                    // The swatch of the current accent opens the colour picker.
                    Button {
                        objectName: "openColorPicker"
                        implicitWidth: 40
                        implicitHeight: 32
                        Accessible.name: page.label("Settings_UI_CustomColor")
                        contentItem: Rectangle {
                            radius: Theme.controlCornerRadius
                            color: page.viewModel ? page.viewModel.accent : "transparent"
                            border.color: Theme.controlStroke
                        }
                        onClicked: colorPicker.openWith(page.viewModel ? page.viewModel.accent : "#FF0078D7")
                    }
                    TextField {
                        id: customColor
                        objectName: "customAccentText"
                        placeholderText: page.label("Settings_UI_CustomColorHint")
                        text: page.viewModel ? page.viewModel.accent : ""
                        validator: RegularExpressionValidator { regularExpression: /#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})/ }
                        implicitWidth: 140
                        onAccepted: page.viewModel.selectAccent(text)
                    }
                    Button {
                        objectName: "applyCustomAccent"
                        text: page.label("Settings_UI_ApplyColor")
                        enabled: customColor.acceptableInput
                        onClicked: page.viewModel.selectAccent(customColor.text)
                    }
                }
            }

            // The menu tabs in their order: dragged to a new place, or moved a place with the
            // buttons.
            PageCard {
                objectName: "menuOrder"
                header: page.label("L10nApp_MenuOrder")
                DraggableOrder {
                    id: menuOrder
                    onMoveRequested: (from, to) => page.viewModel.moveMenuTab(from, to)
                }
                Text {
                    textFormat: Text.PlainText
                    text: page.label("L10nApp_MenuOrderDescription")
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.captionSize
                }
                Repeater {
                    model: page.viewModel ? page.viewModel.menuTabs : []
                    delegate: RowLayout {
                        id: orderRow
                        required property var modelData
                        required property int index
                        objectName: "menuOrderRow:" + modelData.id
                        Layout.fillWidth: true
                        spacing: 8
                        DragToReorder {
                            order: menuOrder
                            index: orderRow.index
                            count: page.viewModel ? page.viewModel.menuTabs.length : 0
                            spacing: 6
                        }
                        Icon { width: 18; height: 18; key: "Move"; color: Theme.textSecondary }
                        Icon { width: 20; height: 20; key: modelData.icon; color: Theme.textPrimary }
                        Text {
                            textFormat: Text.PlainText
                            Layout.fillWidth: true
                            text: modelData.name
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                        }
                        Button {
                            text: "↑"
                            enabled: index > 0
                            Accessible.name: page.label("MoveUp")
                            onClicked: page.viewModel.moveMenuTab(index, index - 1)
                        }
                        Button {
                            text: "↓"
                            enabled: !!page.viewModel && index < page.viewModel.menuTabs.length - 1
                            Accessible.name: page.label("MoveDown")
                            onClicked: page.viewModel.moveMenuTab(index, index + 1)
                        }
                    }
                }
            }

            PageCard {
                objectName: "storage"
                header: page.label("Settings_General_StorageSpace")
                Repeater {
                    model: [["Settings_Storage_AppFolder", "App", "appSize"], ["Settings_General_AppData", "AppData", "appDataSize"],
                        ["Settings_General_CacheData", "Cache", "cacheSize"], ["Settings_General_LogsData", "Logs", "logSize"]]
                    delegate: Row2 {
                        required property var modelData
                        label: page.label(modelData[0])
                        value: page.viewModel ? page.viewModel[modelData[2]] : ""
                        valueName: "storageSize:" + modelData[1]
                        Button {
                            text: page.label("Settings_Storage_OpenFolder")
                            onClicked: page.viewModel.openFolder(modelData[1])
                        }
                    }
                }
            }

            PageCard {
                header: page.label("Settings_Steam")
                Row2 {
                    label: page.label("Settings_Steam_Path")
                    value: page.viewModel && page.viewModel.steamProgramPath.length > 0 ? page.viewModel.steamProgramPath : "steam"
                    Button {
                        text: page.label("Settings_Steam_SelectProgram")
                        onClicked: page.viewModel.selectSteamProgramLocation()
                    }
                }
                Row2 {
                    label: page.label("Settings_Steam_SteamStratParameter")
                    value: page.viewModel ? page.viewModel.steamParameter : ""
                    Button {
                        objectName: "editSteamParameter"
                        text: page.label("Edit")
                        onClicked: page.viewModel.editSteamParameter()
                    }
                }
            }

            PageCard {
                objectName: "plugins"
                header: page.label("Settings_Plugin")
                Repeater {
                    model: page.viewModel ? page.viewModel.plugins : []
                    delegate: Row2 {
                        required property var modelData
                        label: modelData.name
                        ToggleSwitch {
                            objectName: "pluginSwitch:" + modelData.id
                            styleClass: "LeftContent"
                            Accessible.name: modelData.name
                            checked: modelData.isEnabled
                            onToggleRequested: page.viewModel.switchEnablePlugin(modelData.id, !checked)
                        }
                        Button {
                            text: page.label("Delete")
                            enabled: modelData.isDisable
                            onClicked: page.viewModel.deletePlugin(modelData.id)
                        }
                    }
                }
            }
        }
    }

    // The colour picker: saturation and value in the square, hue in the bar beside it; the
    // preview and the hexadecimal text follow, and OK stores the colour as the accent.
    Popup {
        id: colorPicker
        objectName: "colorPicker"
        parent: T.Overlay.overlay
        modal: true
        anchors.centerIn: parent
        padding: 16
        property real hue: 0
        property real saturation: 1
        property real value: 1
        readonly property color chosen: Qt.hsva(hue, saturation, value, 1)
        function openWith(text) {
            const c = Qt.color(text)
            hue = Math.max(0, c.hsvHue)
            saturation = c.hsvSaturation
            value = c.hsvValue
            open()
        }
        function hex(c) {
            const two = v => ("0" + Math.round(v * 255).toString(16)).slice(-2).toUpperCase()
            return "#FF" + two(c.r) + two(c.g) + two(c.b)
        }
        background: Rectangle {
            color: Theme.dialogBackground
            border.color: Theme.cardBorder
            radius: Theme.overlayCornerRadius
        }
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                text: page.label("Settings_UI_CustomColor")
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.subtitleSize
            }
            RowLayout {
                spacing: 12
                // Saturation grows to the right, value upwards, over the hue's pure colour.
                Rectangle {
                    id: square
                    objectName: "colorSquare"
                    Layout.preferredWidth: 200
                    Layout.preferredHeight: 160
                    color: Qt.hsva(colorPicker.hue, 1, 1, 1)
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#FFFFFFFF" }
                            GradientStop { position: 1; color: "#00FFFFFF" }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0; color: "#00000000" }
                            GradientStop { position: 1; color: "#FF000000" }
                        }
                    }
                    Rectangle {
                        x: colorPicker.saturation * square.width - width / 2
                        y: (1 - colorPicker.value) * square.height - height / 2
                        width: 12
                        height: 12
                        radius: 6
                        color: "transparent"
                        border.width: 2
                        border.color: colorPicker.value > 0.5 ? "black" : "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        function pick(mouse) {
                            colorPicker.saturation = Math.max(0, Math.min(1, mouse.x / width))
                            colorPicker.value = Math.max(0, Math.min(1, 1 - mouse.y / height))
                        }
                        onPressed: mouse => pick(mouse)
                        onPositionChanged: mouse => pick(mouse)
                    }
                }
                Rectangle {
                    id: hueBar
                    objectName: "hueBar"
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 160
                    gradient: Gradient {
                        GradientStop { position: 0 / 6; color: "#FF0000" }
                        GradientStop { position: 1 / 6; color: "#FFFF00" }
                        GradientStop { position: 2 / 6; color: "#00FF00" }
                        GradientStop { position: 3 / 6; color: "#00FFFF" }
                        GradientStop { position: 4 / 6; color: "#0000FF" }
                        GradientStop { position: 5 / 6; color: "#FF00FF" }
                        GradientStop { position: 1; color: "#FF0000" }
                    }
                    Rectangle {
                        y: colorPicker.hue * hueBar.height - height / 2
                        width: parent.width
                        height: 4
                        color: "transparent"
                        border.width: 1
                        border.color: Theme.textPrimary
                    }
                    MouseArea {
                        anchors.fill: parent
                        function pick(mouse) { colorPicker.hue = Math.max(0, Math.min(0.9999, mouse.y / height)) }
                        onPressed: mouse => pick(mouse)
                        onPositionChanged: mouse => pick(mouse)
                    }
                }
                ColumnLayout {
                    spacing: 8
                    Layout.alignment: Qt.AlignTop
                    Rectangle {
                        objectName: "colorPreview"
                        Layout.preferredWidth: 64
                        Layout.preferredHeight: 48
                        radius: Theme.controlCornerRadius
                        color: colorPicker.chosen
                        border.color: Theme.controlStroke
                    }
                    Text {
                        objectName: "colorPickerText"
                        textFormat: Text.PlainText
                        text: colorPicker.hex(colorPicker.chosen)
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.bodySize
                    }
                }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                AccentButton {
                    objectName: "colorPickerOk"
                    text: page.label("OK")
                    onClicked: {
                        page.viewModel.selectAccent(colorPicker.hex(colorPicker.chosen))
                        colorPicker.close()
                    }
                }
                AccentButton {
                    accented: false
                    text: page.label("Cancel")
                    onClicked: colorPicker.close()
                }
            }
        }
    }
}
