// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-account-switcher plugin.
#include "game-account/Plugin.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::GameAccount {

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
    return PluginTexts::Get(u"UserFastChange", u"Account switching");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("UserFastChange");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("GameAccount");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nGames_AccountDescription",
                            u"Quickly switch between accounts on multiple platforms. Steam account details are read "
                            u"automatically; add account details manually for other platforms.");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nGames_AccountDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
