// SPDX-License-Identifier: GPL-3.0-or-later
// A game's icon tile: the picture when it loads, else the first letter of the name.
import QtQuick
import Lumora.Shell

Rectangle {
    id: tile
    property string source
    property string name
    radius: 8
    color: Theme.paneBackground
    border.color: Theme.cardBorder
    clip: true
    Text {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        text: tile.name.length > 0 ? tile.name.charAt(0).toUpperCase() : "?"
        color: Theme.accent
        font.pixelSize: tile.height * 0.45
        font.weight: Font.DemiBold
    }
    Image {
        id: picture
        anchors.fill: parent
        source: tile.source
        sourceSize.width: tile.width
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
}
