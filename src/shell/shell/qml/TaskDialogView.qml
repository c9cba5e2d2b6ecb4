// SPDX-License-Identifier: GPL-3.0-or-later
// The task dialog over the window: a smoke layer that takes every click, and a card with the
// header, sub-header, the text or a one-line input, an optional progress bar, the footer text,
// the buttons (the first is the accent one) and the "No more reminders" check box. The text,
// progress bar and footer scroll together when they are taller than the card leaves them, unless
// the dialog has the class "disableScroll": then its text takes the height there is and is cut.
// A footer shown "behind more details" opens and closes with the button above it, which reads
// "MoreInfo" or "Retract". Escape answers Cancel. The view decides nothing: it passes the answer
// to dialog.close().
// A dialog comes in with the smoke fading in over 250 ms while the card settles from 105 % to its
// size, and leaves with the smoke fading out over 167 ms while the card grows back to 105 %; the
// leaving dialog (gone by then) is shown as it last was, and clicks go through it to the window.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.Shell

FocusScope {
    id: root
    // The host's TaskDialog; null hides the view.
    property var dialog: null
    // What the card shows: the dialog, or what it showed as it left.
    readonly property var view: dialog !== null ? dialog : leaving
    property var leaving: null
    property var last: null
    readonly property bool wide: view !== null && view.styleClasses.indexOf("wide") >= 0
    readonly property bool disableScroll: view !== null && view.styleClasses.indexOf("disableScroll") >= 0

    visible: dialog !== null || closeAnimation.running
    focus: visible
    onDialogChanged: {
        if (dialog !== null) {
            closeAnimation.stop()
            leaving = null
            last = dialog
            openAnimation.restart()
            forceActiveFocus()
            const first = input.visible ? input : card
            first.forceActiveFocus()
        } else if (last !== null) {
            // Still alive now, deleted once its answer is taken: what it shows is kept.
            leaving = {
                styleClasses: last.styleClasses, header: last.header, subHeader: last.subHeader,
                content: last.content, hasInput: last.hasInput, inputValue: last.inputValue,
                inputPlaceholder: last.inputPlaceholder, inputMaxLength: last.inputMaxLength,
                inputIsPassword: last.inputIsPassword, showProgressBar: last.showProgressBar,
                footerVisibility: last.footerVisibility, footerText: last.footerText,
                footerShown: last.footerShown, moreDetailsText: last.moreDetailsText, buttons: last.buttons,
                showRememberChoice: last.showRememberChoice, rememberText: last.rememberText,
                rememberChoice: last.rememberChoice
            }
            last = null
            openAnimation.stop()
            closeAnimation.restart()
        }
    }

    Keys.onEscapePressed: if (root.dialog !== null) root.dialog.close(2)

    // The smoke and the card fade together; the card scales about its centre.
    ParallelAnimation {
        id: openAnimation
        NumberAnimation { target: layoutRoot; property: "opacity"; from: 0; to: 1; duration: 250 }
        NumberAnimation {
            target: card; property: "scale"; from: 1.05; to: 1; duration: 250
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1]
        }
    }
    ParallelAnimation {
        id: closeAnimation
        NumberAnimation { target: layoutRoot; property: "opacity"; from: 1; to: 0; duration: 167 }
        NumberAnimation {
            target: card; property: "scale"; from: 1; to: 1.05; duration: 167
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0, 0, 0, 1, 1, 1]
        }
        onFinished: root.leaving = null
    }

    Item {
        id: layoutRoot
        objectName: "taskDialogLayer"
        anchors.fill: parent
        // A leaving dialog takes no more clicks: they reach the window under it.
        enabled: root.dialog !== null

    // Smoke: dims the window and keeps clicks from reaching it.
    Rectangle {
        anchors.fill: parent
        color: Theme.smokeFill
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; hoverEnabled: true }
    }

    Rectangle {
        id: card
        objectName: "taskDialog"
        activeFocusOnTab: true
        anchors.centerIn: parent
        width: Math.min(root.wide ? 760 : 480, root.width - 2 * Theme.pageMargin)
        height: Math.min(headerRows.implicitHeight + 12 + body.implicitHeight + 2 * Theme.pageMargin + footerBand.implicitHeight,
                         root.height - 2 * Theme.pageMargin)
        // The card's colour is the footer band's; the upper part lies over it with its own
        // rounded top, and the border is drawn last, over both.
        radius: Theme.overlayCornerRadius
        color: Theme.dialogFooterBackground

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: upper.height
            radius: Theme.overlayCornerRadius
            color: Theme.dialogBackground
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: Theme.overlayCornerRadius
                color: Theme.dialogBackground
            }
        }

        ColumnLayout {
            id: layout
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            Item {
                id: upper
                Layout.fillWidth: true
                // The part above the buttons: the header rows and the body (the text or input,
                // the progress bar, the more-details panel), the body scrolling or cut when the
                // card is short.
                readonly property real bodyRoom: Math.max(0, card.height - footerBand.implicitHeight - headerRows.implicitHeight
                                                          - 2 * Theme.pageMargin - 12)
                implicitHeight: headerRows.implicitHeight + 12 + bodyRoom + 2 * Theme.pageMargin
                Layout.preferredHeight: implicitHeight
            ColumnLayout {
                id: headerRows
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: Theme.pageMargin
                spacing: 12

                Label {
                    objectName: "dialogHeader"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: root.view ? root.view.header : ""
                    color: Theme.textPrimary
                    font.pixelSize: Theme.subtitleSize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "dialogSubHeader"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: root.view ? root.view.subHeader : ""
                    color: Theme.textSecondary
                    wrapMode: Text.Wrap
                }
            }
            Flickable {
                id: bodyScroller
                objectName: "dialogBody"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: headerRows.bottom
                anchors.topMargin: 12
                anchors.leftMargin: Theme.pageMargin
                anchors.rightMargin: Theme.pageMargin
                height: upper.bodyRoom
                clip: true
                interactive: !root.disableScroll && contentHeight > height
                contentWidth: width
                contentHeight: root.disableScroll ? height : body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: bodyScroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            ColumnLayout {
                id: body
                width: bodyScroller.width
                height: root.disableScroll ? bodyScroller.height : implicitHeight
                spacing: 12
                Label {
                    objectName: "dialogContent"
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    Layout.fillHeight: root.disableScroll
                    visible: text.length > 0
                    text: root.view ? root.view.content : ""
                    color: Theme.textPrimary
                    wrapMode: Text.Wrap
                    clip: root.disableScroll
                }
                TextField {
                    id: input
                    objectName: "dialogInput"
                    Layout.fillWidth: true
                    visible: root.view !== null && root.view.hasInput
                    text: root.view ? root.view.inputValue : ""
                    placeholderText: root.view ? root.view.inputPlaceholder : ""
                    maximumLength: root.view && root.view.inputMaxLength > 0 ? root.view.inputMaxLength : 32767
                    echoMode: root.view && root.view.inputIsPassword ? TextInput.Password : TextInput.Normal
                    revealPasswordButton: root.view !== null && root.view.inputIsPassword
                    clearButton: root.view !== null && !root.view.inputIsPassword
                    color: Theme.textPrimary
                    placeholderTextColor: Theme.textSecondary
                    background: Rectangle {
                        implicitHeight: 32
                        radius: Theme.controlCornerRadius
                        color: Theme.controlFill
                        border.width: input.activeFocus ? 2 : 1
                        border.color: input.activeFocus ? Theme.accent : Theme.controlStroke
                    }
                    onTextEdited: if (root.dialog) root.dialog.inputValue = text
                    onAccepted: if (root.dialog) root.dialog.close(1)
                }
                ProgressBar {
                    objectName: "dialogProgress"
                    styleClass: "Material"
                    Layout.fillWidth: true
                    visible: root.view !== null && root.view.showProgressBar
                    indeterminate: true
                }
                // The footer: behind the more-details button, or shown at once.
                ColumnLayout {
                    objectName: "dialogMoreDetails"
                    Layout.fillWidth: true
                    visible: root.view !== null && root.view.footerVisibility !== 0 && root.view.footerText.length > 0
                    spacing: 4
                    AbstractButton {
                        id: moreDetails
                        objectName: "dialogMoreDetailsButton"
                        visible: root.view !== null && root.view.footerVisibility === 1
                        text: root.view ? root.view.moreDetailsText : ""
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        padding: 0
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        // One colour in every state: the pressed footer-button colour.
                        background: Rectangle { color: "transparent"; border.width: moreDetails.visualFocus ? 1 : 0; border.color: Theme.focusStroke }
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: moreDetails.text
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodySize
                        }
                        onClicked: if (root.dialog) root.dialog.footerExpanded = !root.dialog.footerExpanded
                    }
                    Label {
                        objectName: "dialogFooterText"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        visible: root.view !== null && root.view.footerShown
                        text: root.view ? root.view.footerText : ""
                        color: Theme.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
            }
            }
            }

            // The button strip on the dialog's footer band.
            Item {
                id: footerBand
                Layout.fillWidth: true
                implicitHeight: footer.implicitHeight + 2 * Theme.pageMargin
                ColumnLayout {
                    id: footer
                    anchors.fill: parent
                    anchors.margins: Theme.pageMargin
                    spacing: 12
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Repeater {
                            model: root.view ? root.view.buttons : []
                            delegate: Button {
                                id: button
                                required property var modelData
                                required property int index
                                objectName: "dialogButton:" + modelData.result
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                text: modelData.text
                                focusPolicy: Qt.StrongFocus
                                readonly property bool primary: index === 0
                                contentItem: Label {
                                    textFormat: Text.PlainText
                                    text: button.text
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    color: button.primary ? Theme.accentText : Theme.textPrimary
                                }
                                background: Rectangle {
                                    implicitHeight: 32
                                    radius: Theme.controlCornerRadius
                                    color: button.primary ? (button.down ? Qt.darker(Theme.accent, 1.15)
                                                             : (button.hovered ? Qt.lighter(Theme.accent, 1.08) : Theme.accent))
                                                          : (button.down ? Theme.subtleFillPressed
                                                             : (button.hovered ? Theme.subtleFillHover : Theme.controlFill))
                                    border.width: button.visualFocus ? 2 : 1
                                    border.color: button.visualFocus ? Theme.focusStroke
                                                                     : (button.primary ? Theme.accent : Theme.controlStroke)
                                }
                                onClicked: if (root.dialog) root.dialog.close(modelData.result)
                            }
                        }
                    }
                    CheckBox {
                        id: remember
                        objectName: "dialogRemember"
                        visible: root.view !== null && root.view.showRememberChoice
                        text: root.view ? root.view.rememberText : ""
                        checked: root.view ? root.view.rememberChoice : false
                        onToggled: if (root.dialog) root.dialog.rememberChoice = checked
                        indicator: Rectangle {
                            x: remember.leftPadding
                            y: (remember.height - height) / 2
                            implicitWidth: 20
                            implicitHeight: 20
                            radius: Theme.controlCornerRadius
                            color: remember.checked ? Theme.accent : Theme.controlFill
                            border.width: remember.visualFocus ? 2 : 1
                            border.color: remember.visualFocus ? Theme.focusStroke
                                                               : (remember.checked ? Theme.accent : Theme.controlStrongStroke)
                            Icon {
                                anchors.centerIn: parent
                                width: 14
                                height: 14
                                visible: remember.checked
                                key: "check"
                                color: Theme.accentText
                            }
                        }
                        contentItem: Label {
                            textFormat: Text.PlainText
                            leftPadding: remember.indicator.width + remember.spacing
                            text: remember.text
                            color: Theme.textPrimary
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: Theme.overlayCornerRadius
            color: "transparent"
            border.width: 1
            border.color: Theme.dialogBorder
        }
    }
    }
}
