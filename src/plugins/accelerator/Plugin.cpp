// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the web-acceleration plugin.
#include "accelerator/Plugin.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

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
    return PluginTexts::Get(u"CommunityFix", u"Network routing");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("CommunityFix");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("Accelerator");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nAccel_076", u"Accelerates gaming-related websites and provides script injection");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nAccel_076");
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
