// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the trading-card-idling plugin.
#include "plugins/steam-idle-card/Plugin.h"

#include "plugins/steam-idle-card/IdleCardFeature.h"

#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "plugin-api/PluginTexts.h"
#include "plugins/steam-idle-card/runner/SteamIdleSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"

#include <QFile>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Settings::SteamIdleSettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<SteamIdleSettings_>(directoryExists, AppDataDirectory())};
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("IdleCardPage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleCardPage.qml"));
    page.ViewModel = []() -> QObject* {
        // Asked for from a view's binding: a failure leaves the page without a view model.
        try {
            const auto feature = Veyra::Common::Ioc::Get_Nullable<IdleCardFeature>();
            return feature ? &feature->ViewModel() : nullptr;
        } catch (...) {
            return nullptr;
        }
    };
    page.TabName = QStringLiteral("SteamIdleCard");
    page.TabIconKey = QStringLiteral("cards");
    return {std::move(page)};
}

void Plugin::ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    // The Steam web services (sessions, sign-in, badges) are the host's, registered before the
    // plugins; the feature runs in the main process only, where the page is shown.
    if (!host.GetIsMainProcess()) {
        return;
    }
    services.AddSingleton<IdleCardFeature>(
        [](Veyra::Common::IServiceProvider& provider) { return std::make_shared<IdleCardFeature>(provider); });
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

std::optional<QByteArray> Plugin::Icon() const
{
    QFile file(QStringLiteral(":/Lumora/IdleCard/assets/card.png"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
