// SPDX-License-Identifier: GPL-3.0-or-later
// One authenticator card: icon, name and kind, the code (a click copies it), the show-code switch,
// the countdown bar and the card's menu. The card tells its model when it is on screen; while the
// code runs it asks the model for a fresh one once a second.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Lumora.Controls

Rectangle {
    id: card
    property var model
    property var page
    readonly property bool selected: !!model && model.isSelected
    signal menuRequested(var item, Item anchor)

    implicitWidth: 260
    implicitHeight: Math.max(108, content.implicitHeight + 16)
    radius: 6
    color: Theme.cardBackground
    border.width: 1
    border.color: selected ? Theme.accent : Theme.cardBorder

    Component.onCompleted: if (model) model.setIsVisible(true)
    Component.onDestruction: if (model) model.setIsVisible(false)

    Timer {
        interval: 1000
        repeat: true
        running: !!card.model && card.model.isShowCode && !card.model.isCounterBased
        onTriggered: card.model.tick()
    }

    ToolTip.visible: hover.hovered && !!model
    ToolTip.delay: 800
    ToolTip.text: model ? model.createdText : ""
    HoverHandler { id: hover }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onDoubleTapped: if (card.model) card.model.copyCode()
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 4
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Icon {
                objectName: "platformIcon"
                key: card.model ? card.model.platformIconKey : "AuthenticatorUnknown"
                color: Theme.textSecondary
                implicitWidth: 18
                implicitHeight: 18
            }
            Text {
                textFormat: Text.PlainText
                objectName: "authName"
                Layout.fillWidth: true
                text: card.model ? card.model.displayName : ""
                color: Theme.textPrimary
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            ToolButton {
                id: menuButton
                objectName: "menuButton"
                implicitWidth: 28
                implicitHeight: 28
                padding: 5
                contentItem: Icon { key: "More"; color: Theme.textPrimary }
                background: Rectangle { radius: 4; color: menuButton.hovered ? Theme.subtleFillHover : "transparent" }
                ToolTip.visible: hovered
                ToolTip.text: Texts.text("More")
                onClicked: card.menuRequested(card.model, menuButton)
            }
        }
        Text {
            textFormat: Text.PlainText
            text: card.model ? card.model.kindText + (card.model.hasAccountName ? " · " + card.model.accountName : "") : ""
            color: Theme.textSecondary
            font.pixelSize: 11
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            AbstractButton {
                id: copyButton
                objectName: "copyButton"
                Layout.fillWidth: true
                implicitHeight: 36
                ToolTip.visible: hovered
                ToolTip.text: Texts.text("Copy")
                contentItem: Text {
                    textFormat: Text.PlainText
                    objectName: "code"
                    text: card.model ? card.model.code : ""
                    color: Theme.textPrimary
                    font.pixelSize: 23
                    font.weight: Font.DemiBold
                    font.letterSpacing: 2
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: if (card.model) card.model.copyCode()
            }
            // A counter-based token moves to its next code only when asked.
            ToolButton {
                id: next
                objectName: "nextCode"
                visible: !!card.model && card.model.isCounterBased && card.model.isShowCode
                implicitWidth: 28
                implicitHeight: 28
                padding: 5
                ToolTip.visible: hovered
                ToolTip.text: Texts.text("Auth_HotpNextCode")
                contentItem: Icon { key: "Refresh"; color: Theme.textSecondary }
                background: Rectangle { radius: 4; color: next.hovered ? Theme.subtleFillHover : "transparent" }
                onClicked: if (card.model) card.model.nextCode()
            }
            ToolButton {
                id: eye
                objectName: "toggleEye"
                implicitWidth: 28
                implicitHeight: 28
                padding: 5
                ToolTip.visible: hovered
                ToolTip.text: Texts.text("L10nAuthIdle_Text035")
                // An open eye while the code shows, a crossed-out one while it is hidden.
                contentItem: Item {
                    Shape {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        scale: Math.min(parent.width, parent.height) / 24
                        antialiasing: true
                        ShapePath {
                            fillColor: card.selected ? Theme.accent : Theme.textSecondary
                            strokeColor: "transparent"
                            fillRule: ShapePath.OddEvenFill
                            PathSvg {
                                path: "M12 5C6.5 5 2.7 9.1 1.5 12C2.7 14.9 6.5 19 12 19C17.5 19 21.3 14.9 22.5 12C21.3 9.1 17.5 5 12 5Z "
                                      + "M12 6.8C16.2 6.8 19.3 9.8 20.5 12C19.3 14.2 16.2 17.2 12 17.2C7.8 17.2 4.7 14.2 3.5 12C4.7 9.8 7.8 6.8 12 6.8Z "
                                      + "M12 8.5A3.5 3.5 0 1 0 12.001 8.5Z"
                            }
                        }
                        ShapePath {
                            fillColor: Theme.textSecondary
                            strokeColor: "transparent"
                            PathSvg { path: card.selected ? "" : "M4.1 2.7L21.3 19.9L19.9 21.3L2.7 4.1Z" }
                        }
                    }
                }
                background: Rectangle { radius: 4; color: eye.hovered ? Theme.subtleFillHover : "transparent" }
                onClicked: if (card.model) card.model.isSelected = !card.model.isSelected
            }
        }
        Rectangle {
            objectName: "countdown"
            Layout.fillWidth: true
            implicitHeight: 3
            radius: 1.5
            color: Theme.controlStroke
            opacity: card.model && card.model.isShowCode && !card.model.isCounterBased ? 1 : 0
            Rectangle {
                height: parent.height
                radius: parent.radius
                color: Theme.accent
                width: card.model && card.model.period > 0 ? parent.width * card.model.value / card.model.period : 0
            }
        }
    }
}
