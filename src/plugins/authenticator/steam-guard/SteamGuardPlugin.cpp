// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamGuardPlugin.h"

#include "plugins/authenticator/core/AuthenticatorSettings.h"
#include "plugins/authenticator/core/VaultQuestions.h"
#include "plugins/authenticator/steam-guard/SteamConfirmationPoller.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceProvider.h"
#include "ui-kit/texts/ResourceService.h"

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

[[noreturn]] void VaultMissing()
{
    throw Veyra::Common::InvalidOperationException("The authenticator vault is not available.");
}

// The pages live as long as their view; the container keeps the entry-less ones.
template <class T>
QObject* PageFromContainer()
{
    try {
        return Veyra::Common::Ioc::Get_Nullable<T>().get();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

HelperSteamGuardVault::HelperSteamGuardVault(HelperSource helper, RepositorySource repository)
    : helper_(std::move(helper)), repository_(std::move(repository))
{
}

QCoro::Task<std::vector<AccountPlatformAuthenticator>> HelperSteamGuardVault::GetAllSourceAsync()
{
    auto repository = repository_ ? repository_() : nullptr;
    if (!repository)
        VaultMissing();
    co_return co_await repository->GetAllSourceAsync();
}

QCoro::Task<OpenedEntries>
HelperSteamGuardVault::ReadAuthorizedVaultAsync(std::vector<AccountPlatformAuthenticator> rows)
{
    auto helper = helper_ ? helper_() : nullptr;
    if (!helper)
        VaultMissing();
    auto opened = co_await helper->ReadAuthorizedVaultAsync(std::move(rows));
    OpenedEntries entries;
    entries.Success = opened.Success;
    entries.Entries = std::move(opened.Entries);
    co_return entries;
}

QCoro::Task<std::optional<std::uint16_t>> HelperSteamGuardVault::SaveAuthenticatorAsync(Entry entry)
{
    auto helper = helper_ ? helper_() : nullptr;
    if (!helper)
        VaultMissing();
    co_return co_await helper->SaveAuthenticatorForIdAsync(std::move(entry));
}

PresenterSteamGuardPrompts::PresenterSteamGuardPrompts(
    std::function<Veyra::Zentrix::Client::IDialogPresenter*()> presenter)
    : presenter_(std::move(presenter))
{
}

QCoro::Task<bool> PresenterSteamGuardPrompts::ConfirmAsync(QString title, QString content)
{
    auto* presenter = presenter_ ? presenter_() : nullptr;
    if (!presenter)
        co_return false; // no dialog, no consent
    Veyra::Zentrix::Client::MessageBoxWindowViewModel box;
    box.Content = content;
    box.IsCancelcBtn = true;
    // A lock answers it "no" (see VaultQuestions).
    const VaultQuestions::Open question(
        [&box] {
            if (box.Close)
                box.Close(false);
        },
        true);
    co_return presenter->ShowTaskDialog(box, title, content, true);
}

QCoro::Task<> PresenterSteamGuardPrompts::ShowMessageAsync(QString title, QString content)
{
    if (auto* presenter = presenter_ ? presenter_() : nullptr) {
        Veyra::Zentrix::Client::MessageBoxWindowViewModel box;
        box.Content = content;
        const VaultQuestions::Open question(
            [&box] {
                if (box.Close)
                    box.Close(false);
            },
            true);
        presenter->ShowTaskDialog(box, title, content, false);
    }
    co_return;
}

void SteamGuardPages::ConfigureServices(Veyra::Common::ServiceCollection& services)
{
    services.AddSingleton<SteamGuardServices>([](Veyra::Common::IServiceProvider& provider) {
        auto bundle = std::make_shared<SteamGuardServices>();
        bundle->Accounts = provider.GetService<Veyra::SteamClient::SteamAccountService>();
        bundle->Sessions = provider.GetService<Veyra::SteamClient::ISteamSessionService>();
        if (bundle->Accounts)
            bundle->Hosts = bundle->Accounts->Hosts();
        bundle->Toast = provider.GetService<Veyra::Common::IToast>();
        bundle->Vault = std::make_shared<HelperSteamGuardVault>(
            [] { return Veyra::Common::Ioc::Get_Nullable<AuthenticatorHelper>(); },
            [] { return Veyra::Common::Ioc::Get_Nullable<AccountPlatformAuthenticatorRepository>(); });
        bundle->Prompts = std::make_shared<PresenterSteamGuardPrompts>(
            [] { return Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::Client::IDialogPresenter>().get(); });
        VovOzoz::SteamClient::Options options;
        options.Hosts = bundle->Hosts;
        bundle->Clients = std::make_shared<SteamGuardClients>(std::move(options));
        bundle->SteamLanguage = [] {
            return Veyra::Zentrix::Services::ResourceService::GetCurrentCultureSteamLanguageName();
        };
        using Veyra::Zentrix::Client::AuthenticatorSettings;
        bundle->PollerSettings = [] {
            const auto text = AuthenticatorSettings::ConfirmationPoller().Value();
            return Veyra::Zentrix::Models::ConfirmationPoller::Parse(text ? text->toStdString() : std::string());
        };
        bundle->StorePollerSettings = [](const Veyra::Zentrix::Models::ConfirmationPoller& poller) {
            AuthenticatorSettings::ConfirmationPoller().SetValue(QString::fromStdString(poller.ToString()));
        };
        bundle->Pollers = std::make_shared<SteamConfirmationPollers>(bundle);
        // The sign-in import page shows the phone-number dialog itself (ShowPhoneDialog empty).
        return bundle;
    });
    services.AddSingleton<AuthenticatorSavedSteamAccounts>([](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<AuthenticatorSavedSteamAccounts>(provider.GetRequiredService<SteamGuardServices>());
    });
    services.AddSingleton<ISteamSavedAccountProvider>([](Veyra::Common::IServiceProvider& provider) {
        return std::static_pointer_cast<ISteamSavedAccountProvider>(
            provider.GetRequiredService<AuthenticatorSavedSteamAccounts>());
    });
    services.AddSingleton<JoinSteamAuthenticatorPageViewModel>([](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<JoinSteamAuthenticatorPageViewModel>(provider.GetRequiredService<SteamGuardServices>());
    });
    services.AddSingleton<SteamLoginImportPageViewModel>([](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<SteamLoginImportPageViewModel>(provider.GetRequiredService<SteamGuardServices>());
    });
    services.AddSingleton<SteamGuardImportPageViewModel>([](Veyra::Common::IServiceProvider& provider) {
        return std::make_shared<SteamGuardImportPageViewModel>(provider.GetRequiredService<SteamGuardServices>());
    });
}

std::vector<Abstractions::PluginPage> SteamGuardPages::Pages()
{
    std::vector<Abstractions::PluginPage> pages;
    Abstractions::PluginPage join;
    join.PageType = QStringLiteral("JoinSteamAuthenticatorPage");
    join.View = QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/JoinSteamAuthenticatorPage.qml"));
    join.ViewModel = [] { return PageFromContainer<JoinSteamAuthenticatorPageViewModel>(); };
    pages.push_back(std::move(join));
    Abstractions::PluginPage login;
    login.PageType = QStringLiteral("SteamLoginImportPage");
    login.View = QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/SteamLoginImportPage.qml"));
    login.ViewModel = [] { return PageFromContainer<SteamLoginImportPageViewModel>(); };
    pages.push_back(std::move(login));
    Abstractions::PluginPage import;
    import.PageType = QStringLiteral("SteamGuardImportPage");
    import.View = QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/SteamGuardImportPage.qml"));
    import.ViewModel = [] { return PageFromContainer<SteamGuardImportPageViewModel>();
};
pages.push_back(std::move(import));
return pages;
} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard

QUrl SteamGuardPages::TradePageView()
{
    return QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/SteamTradePage.qml"));
}

QUrl SteamGuardPages::QrLoginPageView()
{
    return QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/SteamQrLoginPage.qml"));
}

QUrl SteamGuardPages::DetailPageView()
{
    return QUrl(QStringLiteral("qrc:/Lumora/Authenticator/SteamGuard/SteamDetailPage.qml"));
}

std::unique_ptr<SteamTradePageViewModel> SteamGuardPages::CreateTradePage(const Entry& entry)
{
    auto services = Veyra::Common::Ioc::Get_Nullable<SteamGuardServices>();
    if (!services)
        return nullptr;
    return std::make_unique<SteamTradePageViewModel>(services, entry);
}

std::unique_ptr<SteamQrLoginPageViewModel> SteamGuardPages::CreateQrLoginPage(const Entry& entry)
{
    auto services = Veyra::Common::Ioc::Get_Nullable<SteamGuardServices>();
    auto steam = std::dynamic_pointer_cast<SteamAuthenticator>(entry.Value);
    if (!services || !steam || !SteamQrLoginSession::TryGetSession(*steam, services->Now()))
        return nullptr;
    return std::make_unique<SteamQrLoginPageViewModel>(
        services, entry, std::make_shared<SteamLoginQrScreenScanner>(services->Hosts.QrShortLinkHost));
}

std::unique_ptr<SteamDetailPageViewModel>
SteamGuardPages::CreateDetailPage(const Entry& entry, std::function<QCoro::Task<bool>()> authorize)
{
    return std::make_unique<SteamDetailPageViewModel>(entry, std::move(authorize));
}

namespace {

std::shared_ptr<SteamGuardServices> ServicesIfAny()
{
    try {
        return Veyra::Common::Ioc::Provider() ? Veyra::Common::Ioc::Get_Nullable<SteamGuardServices>() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void SteamGuardPages::VaultLocked()
{
    const auto services = ServicesIfAny();
    if (!services)
        return;
    if (services->Pollers)
        services->Pollers->Suspend();
    if (services->Clients)
        services->Clients->LogoutAll();
}

void SteamGuardPages::VaultOpened(const std::vector<Entry>& entries)
{
    const auto services = ServicesIfAny();
    if (!services || !services->Pollers)
        return;
    std::vector<std::shared_ptr<SteamAuthenticator>> opened;
    for (const auto& entry : entries)
        if (auto steam = std::dynamic_pointer_cast<SteamAuthenticator>(entry.Value))
            opened.push_back(std::move(steam));
    StartGuardTask(services->Pollers->ResumeAsync(std::move(opened)));
}

std::pair<QObject*, QUrl> SteamGuardPages::ImportPage(const QString& kind)
{
    for (const auto& page : Pages()) {
        const bool match =
            (kind == QStringLiteral("JoinSteamAuthenticator") &&
             page.PageType == QStringLiteral("JoinSteamAuthenticatorPage")) ||
            (kind == QStringLiteral("SteamLoginImport") && page.PageType == QStringLiteral("SteamLoginImportPage")) ||
            (kind == QStringLiteral("SteamGuard") && page.PageType == QStringLiteral("SteamGuardImportPage"));
        if (match)
            return {page.ViewModel ? page.ViewModel() : nullptr, page.View};
    }
    return {nullptr, QUrl()};
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
