// SPDX-License-Identifier: GPL-3.0-or-later
// The explicit list of the seven built-in plugins, compiled into the executable (no plugin is
// loaded dynamically). The entry point hands it to the plugin host, which links no plugin.
#pragma once

#include "host/plugin-host/PluginsCore.h"

#include <vector>

namespace Veyra::Zentrix::Plugins {

class BuiltInPlugins
{
public:
    BuiltInPlugins() = delete;

    // The registrations, in this order: Accelerator, GameAccount, GameList, Authenticator,
    // DozevAvevuViveZizi, GameTools, SteamIdleCard; each key is the plugin's UniqueEnglishName.
    static std::vector<PluginsCore::Registration> Registrations();
};

} // namespace Veyra::Zentrix::Plugins
