// SPDX-License-Identifier: GPL-3.0-or-later
// The content of the first main window while the start-up tasks run: the product icon above a
// spinning ring.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Lumora.Controls
import Lumora.Shell

Rectangle {
    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Image {
                objectName: "splashLogo"
                anchors.centerIn: parent
                width: 128
                height: 128
                sourceSize.width: 128
                sourceSize.height: 128
                source: "qrc:/Lumora/Controls/images/AppLogo_128.png"
                // Owned by the item, not Qt's process-wide image cache, which is never freed at exit.
                cache: false
                smooth: true
            }
        }
        BusyIndicator {
            objectName: "splashRing"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 45
            Layout.preferredHeight: 45
            running: true
            palette.dark: Theme.accent
        }
        Item {
            Layout.preferredHeight: 150
        }
    }
}
