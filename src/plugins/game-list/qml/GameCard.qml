// SPDX-License-Identifier: GPL-3.0-or-later
// One app of the library in one of the three layouts: a list row (header picture, name, badges,
// size), a detailed card (wide header picture above the name and badges) or a grid cover (the
// portrait library picture with the name below). A tap outside the buttons asks for the details;
// the start and "more" buttons act without opening them; a right-click opens the app menu.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.GameList.ViewModels

Rectangle {
    id: card
    // 0 list, 1 detailed, 2 grid
    property int mode: 2
    property int appId
    property string name
    property string typeName
    property bool installed
    property string sizeText
    property bool cloud
    property bool edited
    property bool idling
    property string headerImage
    property string gridImage
    // The height a detailed card needs below its picture: margins, the name line and two lines of
    // badges.
    readonly property int detailedTextHeight: 110
    // The height of a grid cover's caption below its picture: room for a name on two lines.
    readonly property int gridCaptionHeight: 44
    signal detailsRequested()
    signal startRequested()
    signal moreRequested(Item anchor)
    // A right-click: the app menu at the pointer.
    signal contextMenuRequested()

    radius: Theme.overlayCornerRadius
    color: hover.hovered ? (Theme.dark ? "#323232" : "#F9F9F9") : Theme.cardBackground
    border.color: Theme.cardBorder
    clip: true

    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: card.detailsRequested() }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: card.contextMenuRequested()
    }

    // The picture, or a tinted stand-in with the app's initials when there is none.
    component Cover: Item {
        property string source
        property bool portrait
        Rectangle {
            anchors.fill: parent
            visible: picture.status !== Image.Ready
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.hsla(((card.appId * 37) % 360) / 360, 0.45, Theme.dark ? 0.32 : 0.55, 1) }
                GradientStop { position: 1; color: Qt.hsla(((card.appId * 37 + 60) % 360) / 360, 0.5, Theme.dark ? 0.18 : 0.38, 1) }
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: card.name.split(" ").slice(0, 2).map(w => w.charAt(0)).join("").toUpperCase()
                color: "#FFFFFF"
                font.pixelSize: Math.max(14, Math.min(parent.width, parent.height) / 3)
                font.weight: Font.Bold
            }
        }
        Image {
            id: picture
            anchors.fill: parent
            source: Pictures.source(parent.source)
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: portrait ? 300 : 460
        }
    }

    component Badge: Rectangle {
        property alias text: label.text
        property bool success: false
        radius: 4
        implicitWidth: label.implicitWidth + 12
        implicitHeight: label.implicitHeight + 4
        color: success ? (Theme.dark ? "#393D1B" : "#DFF6DD") : (Theme.dark ? "#15FFFFFF" : "#0A000000")
        Text {
            id: label
            textFormat: Text.PlainText
            anchors.centerIn: parent
            color: parent.success ? (Theme.dark ? "#6CCB5F" : "#0F7B0F") : Theme.textSecondary
            font.pixelSize: 11
        }
    }

    component CardButtons: RowLayout {
        spacing: 2
        AccentButton {
            objectName: "startButton"
            text: card.installed ? GameListTexts.text("GameList_Play", "Play") : GameListTexts.text("GameList_Install", "Install")
            accented: card.installed
            onClicked: card.startRequested()
        }
        AccentButton {
            id: moreButton
            objectName: "moreButton"
            accented: false
            text: "⋯"
            implicitWidth: 36
            onClicked: card.moreRequested(moreButton)
        }
    }

    // List row
    RowLayout {
        visible: card.mode === 0
        anchors.fill: parent
        anchors.margins: 8
        spacing: 12
        Cover {
            source: card.headerImage
            Layout.preferredWidth: 164
            Layout.preferredHeight: 62
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                textFormat: Text.PlainText
                text: card.name
                color: Theme.textPrimary
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 6
                Badge { text: card.typeName }
                Badge { visible: card.installed; success: true; text: GameListTexts.text("Installed", "Installed") }
                Badge { visible: card.cloud; text: GameListTexts.text("GameList_CloudArchiveSupported", "Cloud") }
                Badge { visible: card.edited; text: Texts.text("GameList_Edited") }
                Badge { visible: card.idling; text: GameListTexts.text("OnHook", "Idling") }
            }
        }
        Text {
            textFormat: Text.PlainText
            text: card.installed ? card.sizeText : ""
            color: Theme.textSecondary
            font.pixelSize: Theme.captionSize
        }
        CardButtons {}
    }

    // Detailed card
    ColumnLayout {
        visible: card.mode === 1
        anchors.fill: parent
        spacing: 0
        Cover {
            source: card.headerImage
            Layout.fillWidth: true
            Layout.preferredHeight: width * 215 / 460
        }
        // The name with the buttons, the badges below it: they wrap onto a second line when the
        // card is narrow (detailedTextHeight leaves room for two).
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 10
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    text: card.name
                    color: Theme.textPrimary
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
                CardButtons {}
            }
            Flow {
                objectName: "detailedBadges"
                Layout.fillWidth: true
                spacing: 6
                Badge { text: card.typeName }
                Badge { visible: card.installed; success: true; text: card.sizeText }
                Badge { visible: card.cloud; text: GameListTexts.text("GameList_CloudArchiveSupported", "Cloud") }
                Badge { visible: card.edited; text: Texts.text("GameList_Edited") }
                Badge { visible: card.idling; text: GameListTexts.text("OnHook", "Idling") }
            }
            Item { Layout.fillHeight: true }
        }
    }

    // Grid cover
    ColumnLayout {
        visible: card.mode === 2
        anchors.fill: parent
        spacing: 0
        Cover {
            portrait: true
            source: card.gridImage
            Layout.fillWidth: true
            Layout.fillHeight: true
            Rectangle {
                visible: card.installed
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.margins: 6
                width: 10
                height: 10
                radius: 5
                objectName: "installedMark"
                // The theme's success mark: as plain against the cover as the other status marks.
                color: Theme.severityIcons[1]
                border.color: "#FFFFFF"
            }
        }
        // The name on up to two lines beside the "more" button, placed by bindings (a wrapping
        // text in a row layout keeps the height of its first, narrow layout); a name longer still
        // is cut after its second line, and the pointer on it shows it whole.
        Item {
            objectName: "gridCaption"
            Layout.fillWidth: true
            Layout.preferredHeight: card.gridCaptionHeight
            Text {
                id: gridName
                textFormat: Text.PlainText
                objectName: "gridName"
                x: 6
                width: Math.max(0, parent.width - x - 2 - gridMore.width - 6)
                anchors.verticalCenter: parent.verticalCenter
                text: card.name
                color: Theme.textPrimary
                font.pixelSize: Theme.captionSize
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                HoverHandler { id: gridNameHover }
                TextToolTip {
                    objectName: "gridNameTip"
                    visible: gridNameHover.hovered && gridName.truncated
                    text: card.name
                }
            }
            Button {
                id: gridMore
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                text: "⋯"
                implicitWidth: 28
                implicitHeight: 24
                flat: true
                onClicked: card.moreRequested(gridMore)
            }
        }
    }
}
