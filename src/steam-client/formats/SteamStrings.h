// SPDX-License-Identifier: GPL-3.0-or-later
// The localised message texts of the Steam library by key: an English set and the neutral set
// (Simplified Chinese), which every culture without a set of its own uses. Read-only; any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace Veyra::SteamClient::SteamStrings {

// The text of the key for a culture name ("en-US" and any "en" culture read English).
// InvalidOperationException "Missing Steam resource: <key>" for an unknown key.
std::string Get(std::string_view key, std::string_view culture);
// Get with "{0}", "{1}", ... replaced by the arguments.
std::string Format(std::string_view key, std::string_view culture, std::initializer_list<std::string_view> arguments);

} // namespace Veyra::SteamClient::SteamStrings
