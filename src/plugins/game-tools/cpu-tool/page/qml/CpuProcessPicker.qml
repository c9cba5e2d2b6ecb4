// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog in which the user chooses one running process for the CPU scheduling page: the
// view model's filtered list (search by name, path or PID, "With a window"), one row per process
// with its figures. It owns no data: filtering, order and refreshes are the view model's, and the
// page reads the chosen row when the dialog is accepted. Enter or a double click on a row
// confirms; Down in the search box moves into the list.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls

Dialog {
    id: dialog
    property var viewModel
    // The list row the user chose (-1: none).
    readonly property int chosenIndex: list.currentIndex
    // The window the dialog sits in, for its size at opening time.
    property real hostWidth: parent ? parent.width : 800
    property real hostHeight: parent ? parent.height : 600
    property real pickerWidth: 240
    property real pickerHeight: 140

    modal: true
    focus: true
    contentWidth: pickerWidth
    contentHeight: pickerHeight
    anchors.centerIn: parent
    title: Texts.text("GameTools_Cpu_ChooseProcess", "Choose process")
    padding: 20
    background: Rectangle {
        color: Theme.dialogBackground
        radius: Theme.overlayCornerRadius
        border.color: Theme.dialogBorder
        border.width: 1
    }
    header: Text {
        textFormat: Text.PlainText
        text: dialog.title
        color: Theme.textPrimary
        font.pixelSize: Theme.subtitleSize
        font.weight: Font.DemiBold
        leftPadding: 20
        topPadding: 20
    }
    Component.onCompleted: Theme.applyPalette(dialog)

    onAboutToShow: {
        pickerWidth = Math.max(240, Math.min(560, hostWidth - 96))
        pickerHeight = Math.max(140, Math.min(420, hostHeight - 160))
    }
    onOpened: {
        // The chosen process, when the list holds it, is preselected.
        list.currentIndex = viewModel ? viewModel.selectedProcessIndex : -1
        // It heads the list, whole, rather than peeking in at the bottom below a row cut in half,
        // and stays there while the rows settle, until the person scrolls or chooses.
        list.followChosen = list.currentIndex >= 0
        if (list.followChosen)
            list.positionViewAtIndex(list.currentIndex, ListView.Beginning)
        search.forceActiveFocus()
    }

    function confirm() {
        if (list.currentIndex >= 0)
            dialog.accept()
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 8
        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()
        SearchBox {
            id: search
            objectName: "ProcessSearch"
            Layout.fillWidth: true
            placeholderText: Texts.text("GameTools_Cpu_Search", "Search by name, path or PID")
            Accessible.name: placeholderText
            text: dialog.viewModel ? dialog.viewModel.search : ""
            onTextEdited: if (dialog.viewModel) dialog.viewModel.search = text
            Keys.onDownPressed: (event) => {
                if (list.count === 0)
                    return
                if (list.currentIndex < 0)
                    list.currentIndex = 0
                list.followChosen = false
                list.positionViewAtIndex(list.currentIndex, ListView.Contain)
                list.forceActiveFocus()
                event.accepted = true
            }
            Keys.onReturnPressed: dialog.confirm()
            Keys.onEnterPressed: dialog.confirm()
        }
        CheckBox {
            objectName: "windowedOnly"
            text: Texts.text("GameTools_Cpu_WindowsOnly", "With a window")
            checked: !!dialog.viewModel && dialog.viewModel.windowedOnly
            onToggled: if (dialog.viewModel) dialog.viewModel.windowedOnly = checked
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: list
                objectName: "ProcessList"
                anchors.fill: parent
                clip: true
                // No row is chosen until the person chooses one (or the chosen process is
                // preselected): rows that arrive later do not make the first one current.
                currentIndex: -1
                property bool followChosen: false
                onMovementStarted: followChosen = false
                // Once the list has laid its rows out: never from inside its layout.
                function keepChosenAtHead() {
                    if (followChosen && currentIndex >= 0)
                        positionViewAtIndex(currentIndex, ListView.Beginning)
                }
                Connections {
                    target: list.followChosen ? list.currentItem : null
                    function onYChanged() { Qt.callLater(list.keepChosenAtHead) }
                }
                keyNavigationEnabled: true
                // The widths of the CPU and memory columns: their headings or the widest values.
                FontMetrics { id: valueMetrics; font.pixelSize: Theme.captionSize }
                readonly property real cpuColumnWidth: Math.ceil(Math.max(
                    valueMetrics.advanceWidth(Texts.text("GameTools_Cpu_ProcessorUsage", "CPU")),
                    valueMetrics.advanceWidth("100.0%")))
                readonly property real memoryColumnWidth: Math.ceil(Math.max(
                    valueMetrics.advanceWidth(Texts.text("GameTools_Cpu_Memory", "Memory")),
                    valueMetrics.advanceWidth(Texts.format("GameTools_Cpu_MemoryUsage", [99999], "{0:N0} MiB"))))
                Accessible.name: Texts.text("GameTools_Cpu_Process", "Process")
                model: dialog.viewModel ? dialog.viewModel.processes : null
                // Shown while the rows overflow, so that a row cut at the top reads as scrolled.
                ScrollBar.vertical: ScrollBar { policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                Keys.onReturnPressed: dialog.confirm()
                Keys.onEnterPressed: dialog.confirm()
                delegate: ItemDelegate {
                    id: row
                    required property int index
                    required property string name
                    required property var pid
                    required property string cpuUsage
                    required property string memory
                    required property string priority
                    required property string affinity
                    required property string imagePath
                    required property string status
                    required property string iconSource
                    width: list.width
                    highlighted: ListView.isCurrentItem
                    background: Rectangle {
                        radius: Theme.controlCornerRadius
                        color: row.highlighted ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.2)
                                               : (row.hovered ? Theme.subtleFillHover : "transparent")
                        border.width: row.highlighted ? 1 : 0
                        border.color: Theme.accent
                    }
                    onClicked: {
                        list.followChosen = false
                        list.currentIndex = index
                    }
                    onDoubleClicked: {
                        list.currentIndex = index
                        dialog.confirm()
                    }
                    contentItem: GridLayout {
                        columns: 4
                        columnSpacing: 8
                        rowSpacing: 3
                        // Drawn off the UI thread: the provider looks the icon up in the theme.
                        Image {
                            objectName: "processIcon"
                            Layout.preferredWidth: 20
                            Layout.preferredHeight: 18
                            Layout.alignment: Qt.AlignTop
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            sourceSize: Qt.size(36, 36)
                            source: row.iconSource
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                textFormat: Text.PlainText
                                Layout.fillWidth: true
                                text: row.name
                                elide: Text.ElideRight
                                color: Theme.textPrimary
                                font.pixelSize: Theme.bodySize
                                font.weight: Font.DemiBold
                            }
                            Text {
                                textFormat: Text.PlainText
                                text: row.pid !== undefined ? String(row.pid) : ""
                                color: Theme.textSecondary
                                font.pixelSize: Theme.captionSize
                            }
                        }
                        // As wide in every row whatever its values, so that the columns line up.
                        ColumnLayout {
                            objectName: "processCpu"
                            Layout.preferredWidth: list.cpuColumnWidth
                            Layout.minimumWidth: list.cpuColumnWidth
                            Layout.maximumWidth: list.cpuColumnWidth
                            spacing: 0
                            Text { textFormat: Text.PlainText; text: Texts.text("GameTools_Cpu_ProcessorUsage", "CPU"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                            Text { textFormat: Text.PlainText; text: row.cpuUsage; color: Theme.textPrimary; font.pixelSize: Theme.captionSize }
                        }
                        ColumnLayout {
                            objectName: "processMemory"
                            Layout.preferredWidth: list.memoryColumnWidth
                            Layout.minimumWidth: list.memoryColumnWidth
                            Layout.maximumWidth: list.memoryColumnWidth
                            spacing: 0
                            Text { textFormat: Text.PlainText; text: Texts.text("GameTools_Cpu_Memory", "Memory"); color: Theme.textSecondary; font.pixelSize: Theme.captionSize }
                            Text { textFormat: Text.PlainText; text: row.memory; color: Theme.textPrimary; font.pixelSize: Theme.captionSize }
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.row: 1
                            Layout.column: 1
                            Layout.columnSpan: 3
                            Layout.fillWidth: true
                            // The lines under the name take the row's width, never widen it.
                            Layout.preferredWidth: 0
                            text: row.priority + "    " + row.affinity
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                        PathLink {
                            Layout.row: 2
                            Layout.column: 1
                            Layout.columnSpan: 3
                            Layout.fillWidth: true
                            // The lines under the name take the row's width, never widen it.
                            Layout.preferredWidth: 0
                            visible: row.imagePath.trim().length > 0
                            path: row.imagePath
                            fontSize: 12
                            onClicked: dialog.viewModel.openLocation(path)
                        }
                        Text {
                            textFormat: Text.PlainText
                            Layout.row: 3
                            Layout.column: 1
                            Layout.columnSpan: 3
                            Layout.fillWidth: true
                            // The lines under the name take the row's width, never widen it.
                            Layout.preferredWidth: 0
                            visible: row.status.length > 0
                            text: row.status
                            wrapMode: Text.WordWrap
                            color: Theme.textSecondary
                            font.pixelSize: Theme.captionSize
                        }
                    }
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "noProcesses"
                anchors.centerIn: parent
                width: parent.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: !!dialog.viewModel && dialog.viewModel.hasNoProcesses
                text: Texts.text("GameTools_Cpu_NoProcesses", "No processes match the filters.")
                color: Theme.textSecondary
            }
        }
    }

    footer: DialogButtonBox {
        // The two buttons apart, as in the program's other dialogs.
        spacing: 8
        background: Rectangle { color: Theme.dialogFooterBackground; radius: Theme.overlayCornerRadius }
        Button {
            id: chooseButton
            objectName: "chooseProcess"
            text: Texts.text("GameTools_Cpu_ChooseProcess", "Choose process")
            highlighted: true
            enabled: list.currentIndex >= 0
            // The accent look while a row is chosen.
            contentItem: Text {
                textFormat: Text.PlainText
                text: chooseButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: chooseButton.enabled ? Theme.accentText : Theme.textSecondary
                font.pixelSize: Theme.bodySize
            }
            background: Rectangle {
                implicitHeight: 40
                radius: Theme.controlCornerRadius
                color: chooseButton.enabled ? Theme.accent : Theme.controlFill
                border.width: chooseButton.enabled ? 0 : 1
                border.color: Theme.controlStroke
            }
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
        Button {
            objectName: "cancelProcess"
            text: Texts.text("Cancel", "Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
