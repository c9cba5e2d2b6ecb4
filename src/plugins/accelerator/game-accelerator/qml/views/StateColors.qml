// SPDX-License-Identifier: GPL-3.0-or-later
// The state colours of the game accelerator's views, from the theme's severities: success for a
// running acceleration, caution for a high delay, critical for stop buttons.
import QtQuick
import Lumora.Shell

QtObject {
    readonly property color success: Theme.severityIcons[1]
    readonly property color successBackground: Theme.severityBackgrounds[1]
    readonly property color caution: Theme.severityIcons[2]
    readonly property color cautionBackground: Theme.severityBackgrounds[2]
    readonly property color critical: Theme.severityIcons[3]
    readonly property color criticalBackground: Theme.severityBackgrounds[3]
    readonly property color subtleFill: Theme.dark ? "#0FFFFFFF" : "#09000000"
    readonly property color layerAlt: Theme.dark ? "#2E2E2E" : "#F9F9F9"
}
