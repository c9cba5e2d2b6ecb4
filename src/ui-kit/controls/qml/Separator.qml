// SPDX-License-Identifier: GPL-3.0-or-later
// A thin line between parts of a view, in the button border colour at 80 % opacity: across its
// container (Qt.Horizontal, the default) or down it (Qt.Vertical). It never takes the focus.
import QtQuick
import QtQuick.Layouts
import Lumora.Controls

Rectangle {
    property int orientation: Qt.Horizontal
    readonly property bool horizontal: orientation === Qt.Horizontal
    implicitWidth: horizontal ? 0 : 1
    implicitHeight: horizontal ? 1 : 0
    Layout.fillWidth: horizontal
    Layout.fillHeight: !horizontal
    color: Theme.controlElevationBorder
    opacity: 0.8
    activeFocusOnTab: false
}
