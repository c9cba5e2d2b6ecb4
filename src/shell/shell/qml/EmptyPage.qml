// SPDX-License-Identifier: GPL-3.0-or-later
// The page shown where no page is (a request without a page, a page whose view is not there):
// the page template with its title, if it has one, and the localised "New features are in
// development..." in its middle.
import QtQuick
import Lumora.Controls
import Lumora.Shell

PageBase {
    id: page
    scrollDisabled: true

    Text {
        objectName: "newFeatureDevelopment"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * Theme.pageMargin)
        text: Texts.text("NewFeatureDevelopment")
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.subtitleSize
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
}
