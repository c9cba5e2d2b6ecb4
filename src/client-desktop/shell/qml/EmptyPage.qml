// SPDX-License-Identifier: GPL-3.0-or-later
// A page whose content is not there yet: its title only.
import QtQuick
import Lumora.Shell

Item {
    property string title
    Text {
        objectName: "pageTitle"
        x: Theme.pageMargin
        y: Theme.pageMargin
        text: parent.title
        color: Theme.textPrimary
        font.pixelSize: Theme.titleSize
        font.weight: Font.DemiBold
    }
}
