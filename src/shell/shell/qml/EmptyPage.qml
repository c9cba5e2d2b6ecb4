// SPDX-License-Identifier: GPL-3.0-or-later
// A page whose content is not there yet: the page template with its title only.
import QtQuick
import Lumora.Controls
import Lumora.Shell

PageBase {
}
