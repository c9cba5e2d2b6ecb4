// SPDX-License-Identifier: GPL-3.0-or-later
// The registration list of the built-in plugins.
#include "app/BuiltInPlugins.h"

#include "plugins/accelerator/Plugin.h"
#include "plugins/authenticator/Plugin.h"
#include "plugins/card-farming-bot/Plugin.h"
#include "plugins/game-account/Plugin.h"
#include "plugins/game-list/Plugin.h"
#include "plugins/game-tools/Plugin.h"
#include "plugins/steam-idle-card/Plugin.h"

namespace Veyra::Zentrix::Plugins {

namespace {

template <typename TPlugin>
PluginsCore::Registration Entry(const char16_t* key)
{
    return {QString::fromUtf16(key), [] { return std::shared_ptr<IPlugin>(std::make_shared<TPlugin>()); }};
}

} // namespace

std::vector<PluginsCore::Registration> BuiltInPlugins::Registrations()
{
    return {
        Entry<Accelerator::Plugin>(u"Accelerator"),
        Entry<GameAccount::Plugin>(u"GameAccount"),
        Entry<GameList::Plugin>(u"GameList"),
        Entry<Authenticator::Plugin>(u"Authenticator"),
        Entry<DozevAvevuViveZizi::Plugin>(u"DozevAvevuViveZizi"),
        Entry<GameTools::Plugin>(u"GameTools"),
        Entry<SteamIdleCard::Plugin>(u"SteamIdleCard"),
    };
}

} // namespace Veyra::Zentrix::Plugins
