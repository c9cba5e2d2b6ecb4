// SPDX-License-Identifier: GPL-3.0-or-later
// The program's Qt Quick Controls style (Lumora.Controls.Style): the standard Basic style, but an
// item's attached ToolTip is the shared tooltip, which shows its text as it is (plain text).
import Lumora.Controls as Shared

Shared.ToolTip {}
