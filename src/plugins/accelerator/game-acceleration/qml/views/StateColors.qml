// SPDX-License-Identifier: GPL-3.0-or-later
// The two fills of the game accelerator's views that the theme has no colour for: the quiet fill
// of pills and symbol tiles, and the alternate layer under the detail card's figures.
import QtQuick
import Lumora.Controls

QtObject {
    readonly property color subtleFill: Theme.dark ? "#0FFFFFFF" : "#09000000"
    readonly property color layerAlt: Theme.dark ? "#2E2E2E" : "#F9F9F9"
}
