// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the trading-card-idling plugin.
#include "steam-idle-card/Plugin.h"

#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginTexts.h"

#include "idle-page/IdleCardPageViewModel.h"
#include "idle-runner/SteamAppIdleHost.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("IdleCardPage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/IdleCard/IdleCardPage.qml"));
    page.ViewModel = []() -> QObject* {
        try {
            return Veyra::Common::Ioc::Get_Nullable<IdleCardPageViewModel>().get();
        } catch (...) {
            return nullptr;
        }
    };
    page.TabName = QStringLiteral("SteamIdleCard");
    page.TabIconKey = QStringLiteral("steam");
    return {std::move(page)};
}

namespace {

// The page's view model with the runner and the idle children it drives; they go together.
struct IdleCardPage {
    SteamAppIdleHost Host;
    IdleRunner Runner;
    IdleCardPageViewModel ViewModel;

    IdleCardPage()
        : Runner(
              Host,
              []() -> QCoro::Task<std::optional<std::vector<IdleGame>>> {
                  // The badge pages need the signed-in Steam user's session, which this process
                  // does not hold yet: the run reports that nothing could be loaded.
                  co_return std::nullopt;
              },
              [] { return IdleRunnerSettings{}; }),
          ViewModel(Runner, Host)
    {
    }
};

} // namespace

void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    PluginBase::ConfigureRequiredServices(services, host);
    if (!host.GetIsMainProcess())
        return;
    services.AddSingleton<IdleCardPageViewModel>([](Veyra::Common::IServiceProvider&) {
        auto page = std::make_shared<IdleCardPage>();
        return std::shared_ptr<IdleCardPageViewModel>(page, &page->ViewModel);
    });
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
