// SPDX-License-Identifier: GPL-3.0-or-later
// What the Steam guard pages work with: the vault (read and save through the vault helper, which
// asks for the password when needed), the dialogs they ask the user in, the toasts, the Steam
// sign-in service, the web clients of the Steam authenticators, the clocks and Steam's hosts.
// The plugin builds one bundle for the process; tests build theirs over local stand-ins.
//
// Threads: the UI thread, except SteamGuardClients, which is locked.
#pragma once

#include "plugins/authenticator/core/AccountPlatformAuthenticator.h"
#include "plugins/authenticator/core/SteamClient.h"

#include "authenticator-library/AuthenticatorDTO.h"
#include "authenticator-library/SteamSessionRecords.h"
#include "common/core/toast/IToast.h"
#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamWebHosts.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;
using VovOzoz::SteamAuthenticator;

struct OpenedEntries {
    bool Success = false;
    std::vector<Entry> Entries;
};

// The vault as the pages use it.
class ISteamGuardVault
{
public:
    virtual ~ISteamGuardVault() = default;
    // Every stored row, sealed.
    virtual QCoro::Task<std::vector<AccountPlatformAuthenticator>> GetAllSourceAsync() = 0;
    // The rows opened (asking for the unlock when needed); Success false when it was cancelled.
    virtual QCoro::Task<OpenedEntries> ReadAuthorizedVaultAsync(std::vector<AccountPlatformAuthenticator> rows) = 0;
    // Saves one entry (a new one when its Id is 0) and gives its Id; nothing when the user
    // cancelled the password request or the vault refused.
    virtual QCoro::Task<std::optional<std::uint16_t>> SaveAuthenticatorAsync(Entry entry) = 0;
};

// The questions the pages ask. Only the confirm button counts as consent.
class ISteamGuardPrompts
{
public:
    virtual ~ISteamGuardPrompts() = default;
    // A task dialog with the text, a confirm and a cancel button.
    virtual QCoro::Task<bool> ConfirmAsync(QString title, QString content) = 0;
    // A message dialog with an OK button only.
    virtual QCoro::Task<> ShowMessageAsync(QString title, QString content) = 0;
};

class AddSteamAccountPhoneNumberPageViewModel;
class SteamConfirmationPollers;
// The phone-number dialog; true when its view model closed it confirmed.
using PhoneDialog = std::function<QCoro::Task<bool>(std::shared_ptr<AddSteamAccountPhoneNumberPageViewModel>)>;

// The web client of each Steam authenticator object, made at first use and dropped with it.
class SteamGuardClients
{
public:
    explicit SteamGuardClients(VovOzoz::SteamClient::Options options);
    ~SteamGuardClients();
    SteamGuardClients(const SteamGuardClients&) = delete;
    SteamGuardClients& operator=(const SteamGuardClients&) = delete;

    // The authenticator's client. When the client holds no session with an access token and the
    // authenticator has stored session text, that session is installed (with `language` when
    // given). Stored text that is no session is left alone. The authenticator must be alive
    // while the client is used.
    VovOzoz::SteamClient& GetClient(const std::shared_ptr<SteamAuthenticator>& authenticator,
                                    const std::optional<QString>& language = std::nullopt);
    const VovOzoz::SteamClient::Options& Options() const noexcept { return options_; }
    // Signs every client out (the vault locked): their sessions are wiped and their polls and
    // requests end. A client signs in again from its authenticator's stored session.
    void LogoutAll();

private:
    struct Slot {
        std::weak_ptr<SteamAuthenticator> Owner;
        const SteamAuthenticator* Address = nullptr;
        std::unique_ptr<VovOzoz::SteamClient> Client;
    };
    VovOzoz::SteamClient::Options options_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
};

struct SteamGuardServices {
    Veyra::SteamClient::SteamWebHosts Hosts;
    // The handler over a cookie jar for the pages' own web clients; the libcurl handler when empty.
    VovOzoz::SteamClient::HandlerBuilder MakeHandler;
    std::shared_ptr<Veyra::SteamClient::SteamAccountService> Accounts;
    std::shared_ptr<Veyra::SteamClient::ISteamSessionService> Sessions;
    std::shared_ptr<ISteamGuardVault> Vault;
    std::shared_ptr<ISteamGuardPrompts> Prompts;
    std::shared_ptr<Veyra::Common::IToast> Toast;
    std::shared_ptr<SteamGuardClients> Clients;
    PhoneDialog ShowPhoneDialog;
    // Unix seconds; the system clock when empty.
    std::function<std::int64_t()> UnixNow;
    // Steam's language name of the UI culture ("english").
    std::function<QString()> SteamLanguage;
    // Waits (the 30-second pause of a move); a timer when empty. Ends early on cancellation.
    Veyra::SteamClient::SteamAccountService::Delay Wait;
    // The confirmation pollers' settings (period and action) and where a change is kept; no
    // polling when empty. The running pollers, when the process has them.
    std::function<Veyra::Zentrix::Models::ConfirmationPoller()> PollerSettings;
    std::function<void(const Veyra::Zentrix::Models::ConfirmationPoller&)> StorePollerSettings;
    std::shared_ptr<SteamConfirmationPollers> Pollers;

    std::int64_t Now() const;
    QString Language() const;
    void ShowToast(Veyra::Common::ToastIcon icon, const QString& text) const;
    // Logs the failure under the tag "Toast" with the caller's name and shows its text as an
    // error toast; cancellations are neither logged nor shown.
    void LogAndShow(const std::exception_ptr& failure, const QString& caller) const;
};

// Whether the failure is a cancellation.
bool IsCancellation(const std::exception_ptr& failure);

// Runs a page operation to its end without awaiting it; a failure that escapes is logged.
void StartGuardTask(QCoro::Task<> task);

// The text of a host text key in the UI culture, else the English text given.
QString GuardText(QStringView key, QStringView english);
// The key's text for `count` things (its singular form for one), else the English form.
QString GuardCountText(QStringView key, std::uint64_t count, QStringView englishOne, QStringView englishOther);
// Format's placeholders "{0}", "{1}", … filled in order.
QString FillText(QString text, const QStringList& arguments);

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
