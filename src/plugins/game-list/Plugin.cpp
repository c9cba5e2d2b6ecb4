// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-library plugin.
#include "game-list/Plugin.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::GameList {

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
    return PluginTexts::Get(u"GameList", u"Library");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("GameList");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("GameList");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nGames_ListDescription",
                            u"Manage Steam library game details. Load the current account library while Steam is "
                            u"running, or the local Steam cache otherwise.");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nGames_ListDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameList
