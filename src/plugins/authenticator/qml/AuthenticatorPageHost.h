// SPDX-License-Identifier: GPL-3.0-or-later
// The production side of the authenticator pages: prompts and confirmations as task dialogs of
// the window manager, toasts, the desktop's file dialogs, the secret clipboard, the cloud backup
// and the security answer through the web-service client, the polkit user check, and the list
// page's view model made once from the container's services, locked when logind reports that the
// session locked. UI thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorCloudBackup.h"
#include "plugins/authenticator/viewmodels/AuthenticatorHomePageViewModel.h"

#include <memory>

namespace Veyra::Common {
class IToast;
class IServiceProvider;
} // namespace Veyra::Common
namespace Veyra::Zentrix::Client {
class IWindowManager;
class IDialogPresenter;
struct TrayMenuItem;
} // namespace Veyra::Zentrix::Client
namespace Veyra::Zentrix::WebService {
class MicroServiceClient;
}

namespace Veyra::Zentrix::Plugins::Authenticator {

class ShellVaultPrompts final : public IVaultPrompts
{
public:
    ShellVaultPrompts(std::shared_ptr<Veyra::Zentrix::Client::IWindowManager> windows,
                      std::shared_ptr<Veyra::Zentrix::Client::IDialogPresenter> presenter,
                      std::shared_ptr<Veyra::Common::IToast> toast);
    QCoro::Task<std::optional<QString>> RequestPasswordAsync(QString title, QString description,
                                                             bool newPassword) override;
    QCoro::Task<std::optional<QString>> RequestTextAsync(QString title, QString subHeader,
                                                         QString initialText = {}) override;
    QCoro::Task<bool> ConfirmAsync(QString title, QString content) override;
    void ShowSuccess(QString text) override;
    void ShowWarning(QString text) override;
    void ShowError(QString text) override;

private:
    std::shared_ptr<Veyra::Zentrix::Client::IWindowManager> windows_;
    std::shared_ptr<Veyra::Zentrix::Client::IDialogPresenter> presenter_;
    std::shared_ptr<Veyra::Common::IToast> toast_;
};

class DesktopAuthenticatorFiles final : public IAuthenticatorFiles
{
public:
    QCoro::Task<std::vector<QString>> PickFilesAsync(QString extension, bool multiple) override;
    QCoro::Task<std::optional<QString>> PickSaveFileAsync(QString title, QString suggestedName, QString typeName,
                                                          QString pattern) override;
};

// The cloud backup and the security answer through the web-service client.
class MicroServiceAuthenticatorCloud final : public IAuthenticatorCloudBackup, public IAuthenticatorCloud
{
public:
    explicit MicroServiceAuthenticatorCloud(std::shared_ptr<Veyra::Zentrix::WebService::MicroServiceClient> client);
    QCoro::Task<CloudList> GetAuthenticators() override;
    QCoro::Task<PushResult>
    SyncAuthenticatorsToCloud(Veyra::Zentrix::WebService::UserAuthenticatorPushRequest request) override;
    QCoro::Task<DeletedList> GetAuthenticatorDeleteBackups() override;
    QCoro::Task<Veyra::Zentrix::WebService::ApiRsp<>> RecoverAuthenticatorsFromDeleteBackups(
        Veyra::Zentrix::WebService::UserAuthenticatorDeleteBackupRecoverRequest request) override;
    QCoro::Task<bool> SyncOrderAsync(std::vector<CloudOrderItem> items, QString answer) override;
    QCoro::Task<SecurityQuestion> GetIndependentPasswordQuestionAsync() override;
    QCoro::Task<bool> SetIndependentPasswordAsync(QString question, QString answer) override;
    QCoro::Task<bool> ResetIndependentPasswordAsync(QString answer, QString newQuestion, QString newAnswer) override;
    QCoro::Task<bool> VerifyIndependentPasswordAsync(QString answer) override;

private:
    std::shared_ptr<Veyra::Zentrix::WebService::MicroServiceClient> client_;
};

class AuthenticatorPageHost
{
public:
    AuthenticatorPageHost() = delete;
    // The vault helper with the shell's prompts, the polkit check, the settings and the cloud: what
    // the container registers as AuthenticatorHelper (the list page and the Steam guard share it).
    static std::shared_ptr<AuthenticatorHelper> MakeHelper(Veyra::Common::IServiceProvider& provider);
    // The Steam guard's pages over the list (see AuthenticatorPageContext::SteamPages); set by the
    // plugin's entry before the page is first made.
    static void SetSteamPages(decltype(AuthenticatorPageContext::SteamPages) pages);
    // Who is told when the vault locks and opens (see AuthenticatorPageContext::VaultLocked); set
    // by the plugin's entry before the page is first made.
    static void SetVaultListeners(decltype(AuthenticatorPageContext::VaultLocked) locked,
                                  decltype(AuthenticatorPageContext::VaultOpened) opened);
    // The list page's view model, made on first use from the container; null when the vault is
    // not available in this process (no web-service role) or a service is missing.
    static AuthenticatorHomePageViewModel* HomePage();
    // The tray's entry "Steam Authenticator" with one sub-entry per card of the open vault (its
    // command copies that card's code; while locked it shows the locked message and copies
    // nothing). Rebuild it on AuthenticatorHomePageViewModel::TrayEntriesChanged.
    static std::shared_ptr<Veyra::Zentrix::Client::TrayMenuItem> TrayMenu();
    // Drops the page at exit (the session is wiped with it).
    static void Shutdown();
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
