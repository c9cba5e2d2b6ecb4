// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-tools plugin.
#include "game-tools/Plugin.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::GameTools {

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
    return PluginTexts::Get(u"GameRelated", u"Gaming tools");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("GameRelated");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("GameTools");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nGames_ToolsDescription", u"General game tools");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nGames_ToolsDescription");
}

} // namespace Veyra::Zentrix::Plugins::GameTools
