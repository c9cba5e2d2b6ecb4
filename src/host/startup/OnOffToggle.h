// SPDX-License-Identifier: GPL-3.0-or-later
// A request to switch something on, off or to the other state: the proxy request of the `proxy`
// command and of the single-instance line "proxy <member name>".
#pragma once

#include <QString>

namespace Veyra::Zentrix::Client {

enum class OnOffToggle : int {
    Toggle = 0,
    On = 1,
    Off = 2,
};

// "Toggle", "On" or "Off"; the decimal number for any other value.
QString ToString(OnOffToggle value);

// Reads an exact, case-sensitive member name or a decimal number (taken as the value as it is).
// False, with Toggle, for anything else.
bool TryParseOnOffToggle(const QString& text, OnOffToggle& value);

} // namespace Veyra::Zentrix::Client
