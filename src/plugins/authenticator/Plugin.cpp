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
#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/security/ISecurityService.h"
#include "common/core/security/LocalDataProtectionProvider.h"
#include "common/core/sqlite/Repository.h"
#include "common/core/toast/IToast.h"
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
// guard's pages (a Steam card's confirmations, sign-in approval and details, and the Steam import
// methods) are shown over the list too (AuthenticatorPageHost makes them).
namespace {
std::optional<AuthenticatorPageContext::SteamPage> MakeSteamPage(const QString& action,
                                                                 const Veyra::Zentrix::Models::AuthenticatorDTO* entry,
                                                                 std::function<QCoro::Task<bool>()> authorize);
} // namespace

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
    AuthenticatorPageHost::SetSteamPages(MakeSteamPage);
    AuthenticatorPageHost::SetVaultListeners([] { SteamGuard::SteamGuardPages::VaultLocked(); },
                                             [](const std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>& entries) {
                                                 SteamGuard::SteamGuardPages::VaultOpened(entries);
                                             });
    return pages;
}

namespace {

using SteamPage = AuthenticatorPageContext::SteamPage;

// A page of the Steam guard for the list: the entry-bound pages are made for one card and owned by
// the list; the import methods' pages are the container's.
std::optional<SteamPage> MakeSteamPage(const QString& action, const Veyra::Zentrix::Models::AuthenticatorDTO* entry,
                                       std::function<QCoro::Task<bool>()> authorize)
{
    using namespace SteamGuard;
    SteamPage page;
    try {
        if (entry && action == QStringLiteral("trade")) {
            page.ViewModel = SteamGuardPages::CreateTradePage(*entry).release();
            page.View = SteamGuardPages::TradePageView();
            page.Title = AuthText(u"ConfirmTransaction", u"Confirming the transaction");
        } else if (entry && action == QStringLiteral("qr")) {
            page.ViewModel = SteamGuardPages::CreateQrLoginPage(*entry).release();
            page.View = SteamGuardPages::QrLoginPageView();
            page.Title = AuthText(u"L10nAuthIdle_Text072", u"Scan a QR code to sign in to Steam");
            if (!page.ViewModel) {
                if (auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>())
                    toast->Show(Veyra::Common::ToastIcon::Warning,
                                AuthText(u"L10nAuthIdle_Text008",
                                         u"Scanning a QR code on the screen requires a valid app session. In this "
                                         u"authenticator's Trade Confirmations, select Simulate app sign-in and enable "
                                         u"Remember login."));
                return std::nullopt;
            }
        } else if (entry && action == QStringLiteral("details")) {
            page.ViewModel = SteamGuardPages::CreateDetailPage(*entry, std::move(authorize)).release();
            page.View = SteamGuardPages::DetailPageView();
            page.Title = AuthText(u"LocalAuth_ShowAuthInfo", u"View your Authenticator detailed data");
        } else if (!entry) {
            auto imported = SteamGuardPages::ImportPage(action);
            if (!imported.first)
                return std::nullopt;
            page.ViewModel = imported.first;
            page.View = imported.second;
            page.Owned = false;
            page.Title =
                action == QStringLiteral("JoinSteamAuthenticator")
                    ? AuthText(u"LocalAuth_JoinSteamAuthenticator", u"Add Steam Authenticator")
                : action == QStringLiteral("SteamLoginImport")
                    ? AuthText(u"LocalAuth_SteamLoginImport", u"Sign in to Steam to add or move an authenticator")
                    : AuthText(u"SteamGuard", u"SteamGuard");
        }
    } catch (const std::exception&) {
        Veyra::Common::Log::Error(QStringLiteral("Authenticator"), std::current_exception(),
                                  QStringLiteral("A Steam guard page could not be made."));
        return std::nullopt;
    }
    if (!page.ViewModel)
        return std::nullopt;
    return page;
}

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
    // The vault helper the list page and the Steam guard's pages share (prompts of the shell).
    services.AddSingleton<AuthenticatorHelper>(
        [](Veyra::Common::IServiceProvider& provider) { return AuthenticatorPageHost::MakeHelper(provider); });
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
