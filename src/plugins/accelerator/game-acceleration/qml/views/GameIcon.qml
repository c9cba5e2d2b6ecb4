// SPDX-License-Identifier: GPL-3.0-or-later
// A game's picture in a framed tile, decoded at the tile's width off the UI thread; while it
// is missing or cannot be loaded, the first letter of the name stands in.
import QtQuick
import Lumora.Controls

Rectangle {
    id: tile
    property string source
    property string name
    readonly property bool loaded: picture.status === Image.Ready
    radius: 8
    color: Theme.paneBackground
    border.color: Theme.cardBorder
    clip: true
    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        visible: !tile.loaded
        text: tile.name.length > 0 ? tile.name.charAt(0).toUpperCase() : "?"
        color: Theme.accent
        font.pixelSize: tile.height * 0.45
        font.weight: Font.DemiBold
    }
    Image {
        id: picture
        anchors.fill: parent
        anchors.margins: 1
        source: Pictures.source(tile.source)
        sourceSize.width: tile.width
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        smooth: true
        mipmap: true
    }
}
