// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the trading-card-idling plugin.
#include "steam-idle-card/Plugin.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool)
{
    return {}; // the plugin's settings classes come with its own services
}

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    return PluginTexts::Get(u"SteamIdleCard", u"SteamIdleCard");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("SteamIdleCard");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("SteamIdleCard");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nAuthIdle_Text033",
                            u"Quickly idle Steam games for card drops. Start the Steam client and sign in to the "
                            u"corresponding account. Multiple idling algorithms help cards drop faster.");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nAuthIdle_Text033");
}

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
