// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-account-switcher plugin.
#include "game-account/Plugin.h"

#include "game-account/GameAccountSettings.h"

#include "plugin-api/PluginTexts.h"
#include "settings/ISettings.h"

namespace Veyra::Zentrix::Plugins::GameAccount {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::GameAccountSettings_;
    using Veyra::Zentrix::Client::ISettings;
    ISettings::ConfigureServices configure;
    std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<GameAccountSettings_>> monitor;
    const bool fellBack =
        ISettings::Load<GameAccountSettings_>(directoryExists, configure, monitor, AppDataDirectory());
    Abstractions::PluginSettingsEntry entry;
    entry.SettingsName = QStringLiteral("GameAccountSettings");
    entry.FellBackToDefaults = fellBack;
    entry.ConfigureServices = std::move(configure);
    return {std::move(entry)};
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
