// SPDX-License-Identifier: GPL-3.0-or-later
// Identity of the authenticator plugin.
#include "plugins/authenticator/Plugin.h"

#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"
#include "plugins/authenticator/core/AuthenticatorSettings.h"
#include "plugins/authenticator/core/AuthenticatorTimeSources.h"
#include "plugins/authenticator/core/CurrentUserProtection.h"
#include "plugins/authenticator/core/SecurityServiceLegacyProtection.h"

#include "plugins/authenticator/qml/AuthenticatorPageHost.h"
#include "plugins/authenticator/steam-guard/SteamGuardPlugin.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/security/ISecurityService.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/sqlite/Repository.h"
#include "plugin-api/IPluginHost.h"
#include "plugin-api/PluginSettingsEntry.h"
#include "plugin-api/PluginTexts.h"
#include "steam-client/web/SteamAccountService.h"

#include <QDir>

namespace Veyra::Zentrix::Plugins::Authenticator {

std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> Plugin::GetMenuTabItems()
{
    return {}; // the plugin's pages come with its own view models
}

// ---- the authenticator pages ----
// One page: the list, whose view shows the import, export and per-token pages over it. Its view
// model is made on first use from the container and keeps the vault's unlock session. The Steam
// actions of a card (steamActionsRequested with the authenticator's id) and the Steam import
// methods (steamImportRequested) are for the Steam guard pages to connect.
std::vector<Abstractions::PluginPage> Plugin::GetPages()
{
    Abstractions::PluginPage page;
    page.PageType = QStringLiteral("AuthenticatorHomePage");
    page.View = QUrl(QStringLiteral("qrc:/Lumora/Authenticator/AuthenticatorHomePage.qml"));
    page.ViewModel = []() -> QObject* { return AuthenticatorPageHost::HomePage(); };
    page.TabName = QStringLiteral("LocalAuth");
    page.TabIconKey = QStringLiteral("AuthenticatorTOTP");
    std::vector<Abstractions::PluginPage> pages;
    pages.push_back(std::move(page));
    // The Steam guard's pages (confirmations, adding, QR approval), opened from the list.
    for (auto& steamGuard : SteamGuard::SteamGuardPages::Pages())
        pages.push_back(std::move(steamGuard));
    return pages;
}

namespace {

std::unique_ptr<AuthenticatorTimeSources>& InstalledTimeSources()
{
    static std::unique_ptr<AuthenticatorTimeSources> sources;
    return sources;
}

} // namespace

QCoro::Task<> Plugin::OnInitializeAsync()
{
    AuthenticatorTimeSources::Options options;
    if (Veyra::Common::Ioc::Provider())
        if (const auto accounts = Veyra::Common::Ioc::Get_Nullable<Veyra::SteamClient::SteamAccountService>())
            options.Steam.Hosts = accounts->Hosts();
    auto& sources = InstalledTimeSources();
    sources = std::make_unique<AuthenticatorTimeSources>(std::move(options));
    sources->Install();
    co_await Abstractions::PluginBase<Plugin>::OnInitializeAsync();
}

QCoro::Task<> Plugin::OnExit()
{
    AuthenticatorPageHost::Shutdown();
    AuthenticatorTimeSources::Uninstall();
    InstalledTimeSources().reset();
    co_await Abstractions::PluginBase<Plugin>::OnExit();
}
// ---- end of the authenticator pages ----

std::vector<Abstractions::PluginSettingsEntry> Plugin::GetConfiguration(bool directoryExists)
{
    using Veyra::Zentrix::Client::AuthenticatorSettings_;
    return {Veyra::Zentrix::Client::LoadPluginSettings<AuthenticatorSettings_>(directoryExists, AppDataDirectory())};
}

void Plugin::ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    if (!host.GetHasServerApi())
        return;
    services.AddSingleton<AccountPlatformAuthenticatorRepository>([](Veyra::Common::IServiceProvider& provider) {
        using Veyra::Common::Repository;
        const QString database =
            QDir(Repository<>::DataBaseDirectory()).filePath(QString::fromLatin1(Repository<>::DataBaseFileName));
        return std::make_shared<AccountPlatformAuthenticatorRepository>(
            Repository<>::GetConnection(database),
            std::make_shared<AuthenticatorCurrentUserProtection>(
                provider.GetRequiredService<Veyra::Common::IProtectedData>()),
            std::make_shared<SecurityServiceLegacyProtection>(
                provider.GetRequiredService<Veyra::Common::ISecurityService>()));
    });
}

// ---- Steam guard: its services and pages ----
void Plugin::ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host)
{
    if (!host.GetIsMainProcess())
        return;
    SteamGuard::SteamGuardPages::ConfigureServices(services);
}

// ---- end of Steam guard ----

Veyra::Common::Guid Plugin::Id() const
{
    return Veyra::Common::Guid::Parse(IdText);
}

QString Plugin::Name() const
{
    return PluginTexts::Get(u"LocalAuth", u"Steam Authenticator");
}

std::optional<QString> Plugin::NameResourceKey() const
{
    return QStringLiteral("LocalAuth");
}

QString Plugin::UniqueEnglishName() const
{
    return QStringLiteral("Authenticator");
}

std::optional<QString> Plugin::AuthorOriginalString() const
{
    return std::nullopt;
}

std::optional<QString> Plugin::Description() const
{
    return PluginTexts::Get(u"L10nAuthIdle_Text029", u"Manage authenticators for multiple platforms and accounts, with "
                                                     u"encryption, trade confirmations, cloud sync, and more");
}

std::optional<QString> Plugin::DescriptionResourceKey() const
{
    return QStringLiteral("L10nAuthIdle_Text029");
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
