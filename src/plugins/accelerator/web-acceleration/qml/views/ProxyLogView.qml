// SPDX-License-Identifier: GPL-3.0-or-later
// The live log of the accelerator: a read-only console that follows the newest line unless the
// user scrolled up. It tells its feed when it is on screen (`presented`), watching its own and
// its ancestors' visibility.
import QtQuick
import QtQuick.Controls.Basic
import Lumora.Controls

Rectangle {
    id: root
    property var model
    radius: Theme.overlayCornerRadius
    color: Theme.dark ? "#1A1A1A" : "#FBFBFB"
    border.color: Theme.cardBorder
    implicitHeight: 320

    // On screen: the log itself and every ancestor shown (tabs, pages and cards hide it).
    function tellPresented() {
        if (root.model)
            root.model.presented = root.visible
    }
    onModelChanged: tellPresented()
    Component.onCompleted: tellPresented()
    VisualVisibilitySubscription {
        visual: root
        onVisibilityChanged: root.tellPresented()
    }

    Text {
        id: title
        textFormat: Text.PlainText
        x: 12
        y: 8
        text: root.model ? root.model.text("CommunityFix_ProxyLog", "Acceleration log") : ""
        color: Theme.textPrimary
        font.pixelSize: Theme.bodySize
        font.weight: Font.DemiBold
    }
    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.topMargin: 34
        anchors.margins: 8
        clip: true
        TextArea {
            id: console
            textFormat: TextEdit.PlainText
            objectName: "logText"
            readOnly: true
            text: root.model ? root.model.logText : ""
            font.family: "monospace"
            font.pixelSize: 12
            color: Theme.textPrimary
            wrapMode: TextEdit.WrapAnywhere
            background: null
            onTextChanged: cursorPosition = length
        }
    }
}
