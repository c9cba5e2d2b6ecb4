// SPDX-License-Identifier: GPL-3.0-or-later
// How the authenticator plugin offers the Steam guard: its services in the container (the
// services bundle, the saved-session provider for other features), its pages, and the factories
// the authenticator list items use to open a Steam entry's confirmations, QR approval and details.
#pragma once

#include "plugins/authenticator/steam-guard/AuthenticatorSavedSteamAccounts.h"
#include "plugins/authenticator/steam-guard/SteamAuthenticatorIdentity.h"
#include "plugins/authenticator/steam-guard/SteamEnrolmentPages.h"
#include "plugins/authenticator/steam-guard/SteamQrLoginPageViewModel.h"
#include "plugins/authenticator/steam-guard/SteamTradePageViewModel.h"

#include "common/core/common/ServiceCollection.h"
#include "plugin-api/IPlugin.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"
#include "ui-kit/view-models/Dialogs.h"

#include <memory>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

// The vault through the vault helper (which asks for the password when needed) and the vault
// repository; both are looked up when first needed. Without them every operation fails with
// "The authenticator vault is not available.".
class HelperSteamGuardVault final : public ISteamGuardVault
{
public:
    using HelperSource = std::function<std::shared_ptr<AuthenticatorHelper>()>;
    using RepositorySource = std::function<std::shared_ptr<AccountPlatformAuthenticatorRepository>()>;
    HelperSteamGuardVault(HelperSource helper, RepositorySource repository);

    QCoro::Task<std::vector<AccountPlatformAuthenticator>> GetAllSourceAsync() override;
    QCoro::Task<OpenedEntries> ReadAuthorizedVaultAsync(std::vector<AccountPlatformAuthenticator> rows) override;
    QCoro::Task<std::optional<std::uint16_t>> SaveAuthenticatorAsync(Entry entry) override;

private:
    HelperSource helper_;
    RepositorySource repository_;
};

// The questions as the shell's task dialogs.
class PresenterSteamGuardPrompts final : public ISteamGuardPrompts
{
public:
    explicit PresenterSteamGuardPrompts(std::function<Veyra::Zentrix::Client::IDialogPresenter*()> presenter);
    QCoro::Task<bool> ConfirmAsync(QString title, QString content) override;
    QCoro::Task<> ShowMessageAsync(QString title, QString content) override;

private:
    std::function<Veyra::Zentrix::Client::IDialogPresenter*()> presenter_;
};

class SteamGuardPages
{
public:
    SteamGuardPages() = delete;

    // The services bundle, AuthenticatorSavedSteamAccounts and ISteamSavedAccountProvider.
    static void ConfigureServices(Veyra::Common::ServiceCollection& services);
    // The add, sign-in import and mobile-app import pages.
    static std::vector<Abstractions::PluginPage> Pages();
    // The views of the entry-bound pages (qrc addresses).
    static QUrl TradePageView();
    static QUrl QrLoginPageView();
    static QUrl DetailPageView();

    // For the authenticator list item of a Steam entry; null without the services.
    static std::unique_ptr<SteamTradePageViewModel> CreateTradePage(const Entry& entry);
    // Null too when the entry has no usable app session (the item then shows L10nAuthIdle_Text008).
    static std::unique_ptr<SteamQrLoginPageViewModel> CreateQrLoginPage(const Entry& entry);
    // `authorize` asks for the vault's unlock again before the secrets are shown.
    static std::unique_ptr<SteamDetailPageViewModel> CreateDetailPage(const Entry& entry,
                                                                      std::function<QCoro::Task<bool>()> authorize);
    // The vault locked: every confirmation poller stops and every web client signs out, so that
    // nothing acts on a secret of the locked vault. Nothing without the services.
    static void VaultLocked();
    // The vault opened with these entries: the pollers that the lock stopped resume.
    static void VaultOpened(const std::vector<Entry>& entries);
    // The container's page of a Steam import method ("JoinSteamAuthenticator", "SteamLoginImport",
    // "SteamGuard") and its view; null for another kind or without the services.
    static std::pair<QObject*, QUrl> ImportPage(const QString& kind);
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
