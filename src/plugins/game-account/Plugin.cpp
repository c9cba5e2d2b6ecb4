// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the game-account-switcher plugin.
#include "game-account/Plugin.h"

#include "game-account/GameAccountBackend.h"
#include "game-account/GameAccountSettings.h"

#include "game-account-viewmodels/GameAccountPageViewModel.h"

#include "plugin-api/PluginTexts.h"
#include "settings/IPartialGameAccountSettings.h"
#include "settings/PluginSettingsEntry.h"
#include "settings/SteamSettings.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "local/SteamServiceImpl.h"
#include "plugin-api/IPluginHost.h"
#include "toast/IToast.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace Veyra::Zentrix::Plugins::GameAccount {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("GameAccountPage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/GameAccount/GameAccountPage.qml"));
    page.ViewModel = []() -> QObject* {
        // Asked for from a view's binding: a failure leaves the page without a view model.
        try {
            return Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel>().get();
        } catch (...) {
            return nullptr;
        }
    };
    page.TabName = QStringLiteral("UserFastChange");
    page.TabIconKey = QStringLiteral("Contact");
    return {std::move(page)};
}

namespace {

// The host's view of the account remarks, read at each call.
class PartialGameAccountSettings final : public Veyra::Zentrix::Client::IPartialGameAccountSettings
{
public:
    std::optional<QString> AccountRemark(const QString& key) const override
    {
        return Veyra::Zentrix::Client::GameAccountSettings::AccountRemarks().TryGetValue(key).value_or(std::nullopt);
    }
};

} // namespace

void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    if (!host.GetIsMainProcess())
        return;
    services.AddSingleton<Veyra::Zentrix::Client::IPartialGameAccountSettings>(
        [](Veyra::Common::IServiceProvider&) { return std::make_shared<PartialGameAccountSettings>(); });
    const std::string dataRoot = AppDataDirectory().toStdString();
    services.AddSingleton<GameAccountBackend>([dataRoot](Veyra::Common::IServiceProvider& provider) {
        GameAccountBackend::Options options;
        options.DataRoot = dataRoot;
        options.Steam = provider.GetService<Veyra::Zentrix::Client::ISteamService>();
        std::weak_ptr<Veyra::SteamClient::SteamServiceImpl> steam =
            std::dynamic_pointer_cast<Veyra::SteamClient::SteamServiceImpl>(options.Steam);
        options.SteamDir = [steam] {
            const auto service = steam.lock();
            return service ? service->SteamDirPath() : std::string();
        };
        options.SteamStartParameter = [] {
            return Veyra::Zentrix::Client::SteamSettings::SteamStratParameter().Value();
        };
        return std::make_shared<GameAccountBackend>(std::move(options));
    });
    services.AddSingleton<Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel>(
        [](Veyra::Common::IServiceProvider& provider) {
            using Veyra::Zentrix::Client::GameAccountSettings;
            Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel::Options options;
            options.Backend = provider.GetService<GameAccountBackend>();
            options.Toast = provider.GetService<Veyra::Common::IToast>();
            options.EnabledPlatforms = [] {
                QStringList names;
                for (const auto& name : GameAccountSettings::EnablePlatforms().Items())
                    names << name;
                return names;
            };
            options.StoreEnabledPlatforms = [](const QStringList& names) {
                for (const auto& name : GameAccountSettings::EnablePlatforms().Items())
                    if (!names.contains(name))
                        GameAccountSettings::EnablePlatforms().Remove(name);
                for (const auto& name : names)
                    if (!GameAccountSettings::EnablePlatforms().Contains(name))
                        GameAccountSettings::EnablePlatforms().Add(name);
            };
            options.ShowAccountName = [] { return GameAccountSettings::IsShowAccountName().Value(); };
            options.StoreShowAccountName = [](bool show) { GameAccountSettings::IsShowAccountName().SetValue(show); };
            return std::make_shared<Veyra::Zentrix::UI::ViewModels::GameAccountPageViewModel>(std::move(options));
        });
}

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::GameAccountSettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<GameAccountSettings_>(directoryExists, AppDataDirectory())};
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
