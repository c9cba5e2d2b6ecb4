// SPDX-License-Identifier: GPL-3.0-or-later
// The registration list of the built-in plugins.
#include "plugin-host/BuiltInPlugins.h"

#include "accelerator/Plugin.h"
#include "authenticator/Plugin.h"
#include "dozev-avevu-vive-zizi/Plugin.h"
#include "game-account/Plugin.h"
#include "game-list/Plugin.h"
#include "game-tools/Plugin.h"
#include "steam-idle-card/Plugin.h"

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

void BuiltInPlugins::Register()
{
    PluginsCore::SetRegistrations(Registrations());
}

} // namespace Veyra::Zentrix::Plugins
