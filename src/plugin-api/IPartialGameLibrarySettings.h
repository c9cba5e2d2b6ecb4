// SPDX-License-Identifier: GPL-3.0-or-later
// The host's view of the game library's settings (the plugin registers the implementation): the
// apps hidden from the library, which the app-info reads leave out, and the idle waitlist that the
// connect service starts when it connects to Steam. Any thread; the values are read at each call.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client {

class IPartialGameLibrarySettings
{
public:
    virtual ~IPartialGameLibrarySettings() = default;
    virtual bool IsAutoAFKApps() const = 0;
    // (app id, stored name) in the waitlist's order.
    virtual std::vector<std::pair<std::uint32_t, QString>> AFKAppList() const = 0;
    // App id -> the name shown for it.
    virtual std::map<std::uint32_t, std::string> HideGameList() const = 0;
};

} // namespace Veyra::Zentrix::Client
