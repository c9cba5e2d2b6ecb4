// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' entry to the vault: how the vault must be unlocked, the unlock itself (password
// prompt, user verification, the older two-step check), opening every row, the "current password"
// that keeps a write in the vault's mode, saving, renaming and deleting single entries, the list
// order with its cloud copy, and the cloud security answer.
//
// Dialogs, toasts, the cloud service and the settings are reached through the interfaces below,
// which the UI layer implements and tests fake. An unlock is valid for one operation: passwords
// and verification results travel in the results and are never kept here. Call from the UI thread.
#pragma once

#include "plugin-api/IUserVerification.h"
#include "plugins/authenticator/core/AccountPlatformAuthenticatorRepository.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

// The verification gate is the platform's; the plugin only consumes it.
using Veyra::Zentrix::Client::IUserVerification;
using Veyra::Zentrix::Client::UserVerificationProblem;

enum class VaultUnlockMethod : std::int32_t {
    None = 0,
    Password = 1,
    WindowsHello = 2,
    LegacyPassword = 3,
};

// An entry's name as the person reads it. The program names the authenticators it adds
// "(Steam)name", "Steam(name)", "Google(name)", ..., and the vault keeps them so (other programs
// read the same names); they are shown with the spacing and brackets of the person's language.
// Any other name is shown as it is stored.
QString AuthenticatorDisplayName(const QString& stored);

// What the user sees: password prompts, the older check's explanation and toasts.
class IVaultPrompts
{
public:
    virtual ~IVaultPrompts() = default;
    // The entered text, or nothing when cancelled. `newPassword` limits input to 256 characters.
    virtual QCoro::Task<std::optional<QString>> RequestPasswordAsync(QString title, QString description,
                                                                     bool newPassword) = 0;
    // Any text prompt (the cloud question and answer, a new name), its field holding
    // `initialText`; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> RequestTextAsync(QString title, QString subHeader,
                                                                 QString initialText = {}) = 0;
    // The explanation of the older two-step check; true when confirmed.
    virtual QCoro::Task<bool> ConfirmAsync(QString title, QString content) = 0;
    virtual void ShowSuccess(QString text) = 0;
    virtual void ShowWarning(QString text) = 0;
    virtual void ShowError(QString text) = 0;
};

// The settings this helper reads: the older two-step check (AuthenticatorSettings.RequireWindowsHello).
class IAuthenticatorSettings
{
public:
    virtual ~IAuthenticatorSettings() = default;
    virtual bool RequireWindowsHello() const = 0;
    // Under the settings lock: switches it off and saves the settings file.
    virtual void TurnOffRequireWindowsHello() = 0;
};

// The cloud copy of the authenticators on the maker's web service.
struct CloudOrderItem {
    QString Name;
    Veyra::Common::Guid Id;
    std::int32_t Order = 0;
};
struct SecurityQuestion {
    std::optional<QString> Question;
    int ResponseCode = 200;
};
class IAuthenticatorCloud
{
public:
    virtual ~IAuthenticatorCloud() = default;
    // True only when the service answered with Result true; throws for transport failures.
    virtual QCoro::Task<bool> SyncOrderAsync(std::vector<CloudOrderItem> items, QString answer) = 0;
    virtual QCoro::Task<SecurityQuestion> GetIndependentPasswordQuestionAsync() = 0;
    virtual QCoro::Task<bool> SetIndependentPasswordAsync(QString question, QString answer) = 0;
    virtual QCoro::Task<bool> VerifyIndependentPasswordAsync(QString answer) = 0;
    // Replaces the question and answer; `answer` is the current one. True only when the service
    // accepted it.
    virtual QCoro::Task<bool> ResetIndependentPasswordAsync(QString answer, QString newQuestion, QString newAnswer) = 0;
};

struct VaultUnlockResult {
    std::optional<QString> Password;
    bool Success = false;
    bool HelloVerified = false;
};

struct OpenedVault {
    bool Success = false;
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> Entries;
    std::optional<QString> Password;
    bool HelloVerified = false;
};

struct CurrentPassword {
    // The password text of a one-off prompt; an open session gives its Keys instead (and the text
    // only while rows of a legacy password form still need it).
    std::optional<QString> Password;
    AccountPlatformAuthenticatorRepository::SessionKeys Keys;
    bool Success = false;
    bool Local = false;
    bool HelloVerified = false;
};

class AuthenticatorHelper
{
public:
    using Row = AccountPlatformAuthenticator;
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;

    AuthenticatorHelper(std::shared_ptr<AccountPlatformAuthenticatorRepository> repository,
                        std::shared_ptr<IVaultPrompts> prompts, std::shared_ptr<IUserVerification> verification,
                        std::shared_ptr<IAuthenticatorSettings> settings, std::shared_ptr<IAuthenticatorCloud> cloud);

    // The entry of a cloud copy: its token (the export record in the compact form) decoded into a
    // value; ServerId and Index from the cloud record. An absent or undecodable token throws
    // InvalidDataException (the token's bytes are never part of the text).
    static Entry ConvertToAuthenticatorDto(const std::optional<std::vector<std::byte>>& token,
                                           const Veyra::Common::Guid& id, std::int32_t order);

    // (local, password) of the stored rows.
    static std::pair<bool, bool> HasEncrypt(const std::vector<Row>& rows);
    // Read code 400 when rows require verification and a password at once.
    VaultUnlockMethod GetUnlockMethod(const std::vector<Row>& rows, bool hasPassword) const;
    // Not blank, 12 to 256 characters.
    static bool IsValidNewPassword(const QString& text);
    static QString ReadErrorText(std::int32_t code);
    // The person's words for a failure of the vault's file `vaultFile`: damaged (named, with the
    // way back from a backup; the file is left as it is), or a full disk (nothing was saved);
    // nothing for any other failure.
    static std::optional<QString> VaultFileProblemText(const std::exception& failure, const QString& vaultFile);
    // What a failed write of the vault left unsaved, said with why: `unsaved` names it ("The token
    // … was not deleted"), then a full disk, a damaged vault file `vaultFile` or any other failure.
    static QString UnsavedText(const QString& unsaved, const std::exception& failure, const QString& vaultFile);

    QCoro::Task<VaultUnlockResult> RequestVaultUnlockAsync(VaultUnlockMethod method);
    // Whether the system's verification of the person (polkit here) can be asked for now: None,
    // else what is missing (NoChecker without a verification gate). Asks the system (bounded).
    QCoro::Task<UserVerificationProblem> CheckVerificationAsync();
    // Verifies the person now; None when verified, else why not. Shows nothing.
    QCoro::Task<UserVerificationProblem> VerifyUserAsync();
    // The person's words for what stood in the way of a verification.
    static QString VerificationProblemText(UserVerificationProblem problem);
    QCoro::Task<OpenedVault> ReadAuthorizedVaultAsync(std::vector<Row> rows);
    // Asks nothing for an unprotected vault; otherwise opens the whole vault (asking every call).
    QCoro::Task<CurrentPassword> GetCurrentPasswordAsync();
    // Saves one entry in the vault's mode; a read failure is a warning and false, a write that
    // the vault's file refused (a full disk, a damaged file) an error notice and false.
    QCoro::Task<bool> SaveAuthenticatorAsync(Entry entry, std::optional<CurrentPassword> current = std::nullopt);
    // The same, giving the entry's Id (assigned for a new one); nothing when it was not saved.
    QCoro::Task<std::optional<std::uint16_t>> SaveAuthenticatorForIdAsync(Entry entry,
                                                                          std::optional<CurrentPassword> current = {});
    // Saves several entries in one transaction of the vault (all of them or, on any failure, none)
    // and gives them back with their Ids; nothing when they were not saved (a read failure is a
    // warning, a refused write an error notice). No notice of success: the caller reports what
    // was stored.
    QCoro::Task<std::optional<std::vector<Entry>>> SaveAuthenticatorsAsync(std::vector<Entry> entries,
                                                                           std::optional<CurrentPassword> current = {});
    // Renames one entry in the vault's mode: with the credentials of an open session (its keys) it
    // asks nothing; without them the vault is opened for this call (asking as it must).
    QCoro::Task<bool> SaveEditAuthNameAsync(Entry entry, QString newName,
                                            std::optional<CurrentPassword> current = std::nullopt);
    // True while fewer than 1000 authenticators are stored; otherwise shows the limit and is false.
    QCoro::Task<bool> VerifyMaxValueAsync();
    static constexpr std::size_t MaximumAuthenticators = 1000;

    // Deletes the rows of its cloud identifier and the row, in one write; returns the count by id.
    // A failed write reaches the caller (see UnsavedText).
    QCoro::Task<int> DeleteAuthAsync(const Entry& entry);

    // Positions 1, 2, ... in list order; cloud first, then local, restoring the cloud order when
    // the local write fails. Errors: see the messages in the implementation's contract.
    QCoro::Task<void> SaveOrderAsync(std::vector<Entry> entries, std::optional<QString> answer);
    // The accepted security answer, or nothing when the user gave up.
    QCoro::Task<std::optional<QString>> VerifyIndependentPasswordAsync();
    // The user's cloud security question; nothing when none is set or the service failed
    // (transport failures included).
    QCoro::Task<std::optional<QString>> GetIndependentPasswordQuestionAsync();
    // Sets a new question and answer, the current answer proving the right; false when the
    // service refused or failed.
    QCoro::Task<bool> ResetIndependentPasswordAsync(QString answer, QString newQuestion, QString newAnswer);

    // Called (on the saving caller's thread) once a save that added entries to the vault went
    // through, an import's: the list that shows the vault reads it again. One listener.
    void SetAddedListener(std::function<void()> listener) { added_ = std::move(listener); }

private:
    void ShowSaveFailure(const std::exception& failure);
    QCoro::Task<void> PushOrderAsync(const std::vector<std::pair<const Entry*, std::size_t>>& cloud,
                                     const QString& answer, bool restore);

    std::shared_ptr<AccountPlatformAuthenticatorRepository> repository_;
    std::shared_ptr<IVaultPrompts> prompts_;
    std::shared_ptr<IUserVerification> verification_;
    std::shared_ptr<IAuthenticatorSettings> settings_;
    std::shared_ptr<IAuthenticatorCloud> cloud_;
    std::function<void()> added_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
