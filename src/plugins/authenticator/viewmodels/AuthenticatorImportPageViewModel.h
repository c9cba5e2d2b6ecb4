// SPDX-License-Identifier: GPL-3.0-or-later
// The import page: the list of import methods and the file imports it runs itself - Steam
// mobile-guard files (".maFile"), this program's backups (".mpo", and ".dat" of version 1) and
// otpauth text files (".txt"). What one import brings is stored in one transaction of the vault,
// all of it or nothing (an import cut off half-way leaves no part of its list behind), after the
// checks of every import: the vault's limit of 1000 for the whole of it and copies of a secret
// already in the vault (left out, named in one warning). An otpauth file with a refused line
// imports nothing and names every refused line with its reason. Files are read as regular files
// only, without ever waiting on them.
// The Steam methods open the Steam guard pages: requested through steamImportRequested. UI thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "common/core/common/LifetimeGuard.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Stores one imported authenticator after the checks every import makes: the vault's limit of
// 1000 and a copy of the same secret already stored (refused with a warning naming it). True
// stored, false a duplicate left out, nothing when the import must stop (the limit, a refused
// save). `credentials` are the vault's write credentials.
QCoro::Task<std::optional<bool>> StoreImportedAsync(AccountPlatformAuthenticatorRepository& repository,
                                                    AuthenticatorHelper& helper, IVaultPrompts& prompts,
                                                    Veyra::Zentrix::Models::AuthenticatorDTO entry,
                                                    CurrentPassword credentials);
// The same for the authenticators of one import, in one transaction: the limit counts them all
// (a list that would pass it is refused whole, before the vault is opened when the list alone
// would), copies of a stored secret or of an earlier entry are left out and named in one warning
// (the first few by name, then how many more). Time in step with the list. The entries stored
// (empty when all were copies); nothing when nothing was stored because the import had to stop.
QCoro::Task<std::optional<std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>>>
StoreImportedListAsync(AccountPlatformAuthenticatorRepository& repository, AuthenticatorHelper& helper,
                       IVaultPrompts& prompts, std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> entries,
                       CurrentPassword credentials);

class AuthenticatorImportPageViewModel final : public QObject
{
    Q_OBJECT
    // One map per method: name, description, kind (the key of the method).
    Q_PROPERTY(QVariantList methods READ Methods CONSTANT)
    Q_PROPERTY(bool isImporting READ IsImporting NOTIFY IsImportingChanged)

public:
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;

    struct Services {
        std::shared_ptr<AccountPlatformAuthenticatorRepository> Repository;
        std::shared_ptr<AuthenticatorHelper> Helper;
        std::shared_ptr<IVaultPrompts> Prompts;
        std::shared_ptr<IAuthenticatorFiles> Files;
        // The vault's write credentials of the open session (asks the helper when absent).
        std::function<std::optional<CurrentPassword>()> Credentials;
    };

    explicit AuthenticatorImportPageViewModel(Services services, QObject* parent = nullptr);
    // An import still reading a backup stops there (the lock closes the page).
    ~AuthenticatorImportPageViewModel() override;

    QVariantList Methods() const;
    bool IsImporting() const noexcept { return importing_; }

    // Runs the method of that key ("Mafile", "ZentraVoriDevV2", "ZentraVoriDevV1", "VovOzoz", or a
    // page method, which is handed on through the signals).
    Q_INVOKABLE void run(const QString& kind);

    QCoro::Task<void> ImportFromSdaFileAsync();
    QCoro::Task<void> ImportFromBackupAsync();
    QCoro::Task<void> ImportFromLegacyBackupAsync();
    QCoro::Task<void> ImportFromOtpAuthFileAsync();

signals:
    void IsImportingChanged();
    // A Steam import method ("JoinSteamAuthenticator", "SteamLoginImport", "SteamGuard").
    void steamImportRequested(const QString& kind);
    // The manual import of a platform (12 Google, 5 Microsoft, 13 HOTP/TOTP).
    void manualImportRequested(int platform);

private:
    QCoro::Task<void> Guarded(std::function<QCoro::Task<void>()> work);
    QCoro::Task<std::optional<CurrentPassword>> CredentialsAsync();
    // The chosen files and the vault's write credentials; nothing when either was refused.
    struct Picked {
        std::vector<QString> Paths;
        std::optional<CurrentPassword> Credentials;
    };
    QCoro::Task<std::optional<Picked>> PickAsync(QString extension, bool multiple);
    // The import's entries in one transaction, then its success notice: the name of a single
    // entry, else how many were stored.
    QCoro::Task<void> StoreAllAsync(std::vector<Entry> entries, CurrentPassword credentials);
    std::optional<std::string> ReadFile(const QString& path);

    Services services_;
    bool importing_ = false;
    // Set when the page goes: a backup's decoding on the vault's worker stops at its next row.
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
