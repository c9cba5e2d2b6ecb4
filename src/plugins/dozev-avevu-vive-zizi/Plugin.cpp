// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the card-farming-bot plugin.
#include "dozev-avevu-vive-zizi/Plugin.h"

#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::DozevAvevuViveZizi {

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
    return PluginTexts::Get(u"DozevAvevuViveZizi", u"VUZ Plus");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("DozevAvevuViveZizi");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("DozevAvevuViveZizi");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nVuz_Text105", u"DozevAvevuViveZizi console functionality");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nVuz_Text105");
}

} // namespace Veyra::Zentrix::Plugins::DozevAvevuViveZizi
