// SPDX-License-Identifier: GPL-3.0-or-later
// A form laid out as a list of cards (CardListItem), 3 pixels apart, as the settings are: one
// card a line, each with its label on the left and its control on the right.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    spacing: 3
}
