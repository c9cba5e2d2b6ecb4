// SPDX-License-Identifier: GPL-3.0-or-later
// The authenticator list page: the cards of the open vault, the search over them, the unlock
// session, the protection flags and commands, cloud synchronisation, deletion and reordering,
// and the tray's list of codes.
//
// Session: while the vault is open the page holds the keys derived at unlock (never the password
// text, except while rows of a legacy password form still need it; the user-verification result
// travels with the keys) and the cloud security answer; locking forgets and wipes them and
// disposes every card. The vault
// locks on request, after the idle time of the settings and when the desktop session locks.
//
// One vault operation at a time: loads and protection changes set IsLoading and drop a request
// that arrives meanwhile; synchronisation and deletion wait for the running one; reordering gives
// up at once. UI thread; vault work runs inside the helper and the repository off this thread.
#pragma once

#include "plugins/authenticator/viewmodels/AuthenticatorItemModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorPageServices.h"

#include "common/core/common/LifetimeGuard.h"
#include "plugins/authenticator/core/AuthenticatorHelper.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Common {
class IPinyin;
}
namespace Veyra::SteamClient::Models {
struct SteamLoginState;
}

namespace Veyra::Zentrix::Plugins::Authenticator {

struct AuthenticatorPageContext {
    std::shared_ptr<AccountPlatformAuthenticatorRepository> Repository;
    std::shared_ptr<AuthenticatorHelper> Helper;
    std::shared_ptr<IVaultPrompts> Prompts;
    std::shared_ptr<IAuthenticatorSettings> Settings;
    // Absent without the web service: cloud commands then do nothing.
    std::shared_ptr<IAuthenticatorCloudBackup> Cloud;
    std::shared_ptr<ISecretClipboard> Clipboard;
    std::shared_ptr<IAuthenticatorFiles> Files;
    std::shared_ptr<Veyra::Common::IPinyin> Pinyin;
    UnixClock Clock;
    SingleShotScheduler Scheduler;
    // One Steam password sign-in round (the access token lands in the state); and the removal of a
    // Steam authenticator from its account with that token. Absent: unbinding is not offered.
    std::function<QCoro::Task<void>(std::shared_ptr<Veyra::SteamClient::Models::SteamLoginState>)> SteamSignIn;
    std::function<QCoro::Task<bool>(std::shared_ptr<VovOzoz::SteamAuthenticator>, std::string accessToken)>
        RemoveSteamAuthenticator;
    // Minutes without input in the application before an open, lockable vault locks; 0: never.
    // The setter stores a new time (the page's setting); absent: the time cannot be changed.
    std::function<int()> IdleLockMinutes;
    std::function<void(int)> SetIdleLockMinutes;
    // The Steam guard's pages shown over the list: for a Steam entry ("trade", "qr", "details"),
    // or for a Steam import method of the import page (its kind, `entry` null). `authorize` asks
    // for the vault's unlock again (before secrets are shown). Nothing: the page cannot be shown
    // (no Steam services, or no usable session; the factory tells the person why).
    struct SteamPage {
        QObject* ViewModel = nullptr;
        QUrl View;
        QString Title;
        // False for the container's pages, which outlive the dialog.
        bool Owned = true;
    };
    std::function<std::optional<SteamPage>(const QString& action, const Veyra::Zentrix::Models::AuthenticatorDTO* entry,
                                           std::function<QCoro::Task<bool>()> authorize)>
        SteamPages;
    // Told when the open session ends (before its secrets are wiped: whoever uses them stops now)
    // and when the vault opens, with the opened entries. Empty: nobody is told.
    std::function<void()> VaultLocked;
    std::function<void(const std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>&)> VaultOpened;
    // Called once a page that takes pasted secrets or shows stored ones (one with "wipeInput()")
    // is closed and its view is gone: clears what the toolkit still holds of them (the script
    // engine's dropped strings, the display connection's input buffer). Until it has run, freed memory is wiped
    // and the process is not dumpable. Empty: nothing more to clear.
    std::function<void()> ForgetDroppedInput;
    // Calls back once every shown window has drawn a frame after the call (what a renderer kept
    // of a page taken down before is gone then, on whichever thread it draws), or after a bound
    // when none draws. Empty: called back on the next turn of the event loop.
    std::function<void(std::function<void()>)> AfterFramesDrawn;
};

class AuthenticatorHomePageViewModel final : public QObject, public Veyra::Zentrix::Client::TabItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject*> auths READ AuthsObjects NOTIFY AuthsChanged)
    Q_PROPERTY(int authCount READ AuthCount NOTIFY AuthsChanged)
    Q_PROPERTY(QString searchText READ SearchText WRITE SetSearchText NOTIFY SearchTextChanged)
    Q_PROPERTY(bool isLoading READ IsLoading NOTIFY IsLoadingChanged)
    Q_PROPERTY(bool isVerificationPass READ IsVerificationPass NOTIFY IsVerificationPassChanged)
    Q_PROPERTY(QString vaultReadError READ VaultReadErrorText NOTIFY VaultReadErrorChanged)
    Q_PROPERTY(bool hasVaultData READ HasVaultData NOTIFY ProtectionChanged)
    Q_PROPERTY(bool hasPasswordEncrypt READ HasPasswordEncrypt NOTIFY ProtectionChanged)
    Q_PROPERTY(bool hasLocalPcEncrypt READ HasLocalPcEncrypt NOTIFY ProtectionChanged)
    Q_PROPERTY(bool protectionUpgradeAvailable READ ProtectionUpgradeAvailable NOTIFY ProtectionChanged)
    Q_PROPERTY(bool windowsHelloEnabled READ WindowsHelloEnabled NOTIFY ProtectionChanged)
    Q_PROPERTY(bool showWindowsHello READ ShowWindowsHello NOTIFY ProtectionChanged)
    // Polkit answers but does not know the program's action: system verification is not offered,
    // and explainVerifier() says how the action is installed.
    Q_PROPERTY(bool verifierNotInstalled READ VerifierNotInstalled NOTIFY ProtectionChanged)
    Q_PROPERTY(bool canLockVault READ CanLockVault NOTIFY ProtectionChanged)
    Q_PROPERTY(QString unlockVaultText READ UnlockVaultText NOTIFY ProtectionChanged)
    Q_PROPERTY(QString vaultLockedMessage READ VaultLockedMessage NOTIFY ProtectionChanged)
    Q_PROPERTY(QString windowsHelloActionText READ WindowsHelloActionText NOTIFY ProtectionChanged)
    Q_PROPERTY(QString passwordActionText READ PasswordActionText NOTIFY ProtectionChanged)
    Q_PROPERTY(QString localProtectionActionText READ LocalProtectionActionText NOTIFY ProtectionChanged)
    Q_PROPERTY(QString vaultProtectionSummary READ VaultProtectionSummary NOTIFY ProtectionChanged)
    Q_PROPERTY(bool hasCloud READ HasCloud CONSTANT)
    // The idle lock's time in minutes (0: never), a setting shown on the page.
    Q_PROPERTY(int idleLockMinutes READ IdleLockMinutes WRITE SetIdleLockMinutes NOTIFY IdleLockMinutesChanged)
    // The dialog page shown over the list: "import", "manual", "export", "manage", "recover",
    // "steam" (a Steam guard page, its view at subPageView) or "" (none).
    Q_PROPERTY(QString subPageKind READ SubPageKind NOTIFY SubPageChanged)
    Q_PROPERTY(QUrl subPageView READ SubPageView NOTIFY SubPageChanged)
    Q_PROPERTY(bool hasSteamPages READ HasSteamPages CONSTANT)
    Q_PROPERTY(QString subPageTitle READ SubPageTitle NOTIFY SubPageChanged)
    Q_PROPERTY(QObject* subPage READ SubPage NOTIFY SubPageChanged)

public:
    using Row = AccountPlatformAuthenticator;
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;
    static constexpr std::size_t MaxSyncValue = 100;

    explicit AuthenticatorHomePageViewModel(AuthenticatorPageContext context, QObject* parent = nullptr);
    ~AuthenticatorHomePageViewModel() override;

    // ---- bound state ----
    const std::vector<AuthenticatorItemModel*>& Auths() const noexcept { return auths_; }
    QList<QObject*> AuthsObjects() const;
    int AuthCount() const { return static_cast<int>(auths_.size()); }
    // Every card of the open vault, search or not, in the cache's order.
    const std::vector<AuthenticatorItemModel*>& AuthSource() const noexcept { return source_; }
    const QString& SearchText() const noexcept { return searchText_; }
    void SetSearchText(const QString& text);
    bool IsLoading() const noexcept { return loading_; }
    bool IsVerificationPass() const noexcept { return verificationPass_; }
    const std::optional<QString>& VaultReadError() const noexcept { return readError_; }
    QString VaultReadErrorText() const { return readError_.value_or(QString()); }
    bool HasVaultData() const noexcept { return hasVaultData_; }
    bool HasPasswordEncrypt() const noexcept { return hasPassword_; }
    bool HasLocalPcEncrypt() const noexcept { return hasLocal_; }
    bool ProtectionUpgradeAvailable() const noexcept { return upgradeAvailable_; }
    bool WindowsHelloEnabled() const noexcept { return helloEnabled_; }
    // The user-verification gate (polkit): offered when it is on, or when the system answered,
    // at the vault's last opening, that it can verify the person.
    bool ShowWindowsHello() const;
    bool VerifierNotInstalled() const;
    Q_INVOKABLE void explainVerifier();
    bool CanLockVault() const noexcept { return helloEnabled_ || hasPassword_; }
    QString UnlockVaultText() const;
    QString VaultLockedMessage() const;
    QString WindowsHelloActionText() const;
    QString PasswordActionText() const;
    QString LocalProtectionActionText() const;
    QString VaultProtectionSummary() const;
    bool HasCloud() const noexcept { return context_.Cloud != nullptr; }
    int IdleLockMinutes() const { return context_.IdleLockMinutes ? context_.IdleLockMinutes() : 0; }
    // Stores the time (0 to 1440) and restarts the countdown with it.
    void SetIdleLockMinutes(int minutes);
    VaultUnlockMethod UnlockMethod() const noexcept { return unlockMethod_; }
    // The open session's keys, and whether the password text is held beside them (only for rows of
    // a legacy password form).
    bool HoldsSessionKeys() const noexcept { return keys_ != nullptr; }
    bool HoldsSessionPassword() const noexcept { return legacyPassword_.has_value(); }
    bool HoldsAnswer() const noexcept { return answer_.has_value(); }
    // The tray entries: (name, id) of every card of the open vault.
    std::vector<std::pair<QString, int>> TrayEntries() const;
    AuthenticatorItemModel* FindById(int id) const;

    // ---- entry points (the view binds the invokables; tests await the tasks) ----
    Q_INVOKABLE void initialize() { LoadVaultAsync(false, false); }
    Q_INVOKABLE void unlockVault() { LoadVaultAsync(false, true); }
    Q_INVOKABLE void activation() { LoadVaultAsync(true, false); }
    Q_INVOKABLE void reLockAuthenticator() { ReLock(); }
    Q_INVOKABLE void setPasswordProtection() { SetPasswordProtectionAsync(); }
    Q_INVOKABLE void removePasswordProtection() { RemovePasswordProtectionAsync(); }
    Q_INVOKABLE void toggleLocalProtection() { ToggleLocalProtectionAsync(); }
    Q_INVOKABLE void toggleWindowsHello() { ToggleWindowsHelloAsync(); }
    Q_INVOKABLE void upgradeVaultProtection() { UpgradeVaultProtectionAsync(); }
    Q_INVOKABLE void syncAuthenticators() { SyncAuthenticatorsAsync(); }
    Q_INVOKABLE void resetIndependentPassword() { ResetIndependentPasswordAsync(); }
    Q_INVOKABLE void deleteAuth(QObject* item) { DeleteAuthAsync(qobject_cast<AuthenticatorItemModel*>(item)); }
    Q_INVOKABLE void unbindingSteamAuth(QObject* item)
    {
        UnbindingSteamAuthAsync(qobject_cast<AuthenticatorItemModel*>(item));
    }
    Q_INVOKABLE void moveRelative(QObject* item, int step)
    {
        MoveRelativeAsync(qobject_cast<AuthenticatorItemModel*>(item), step);
    }
    Q_INVOKABLE void reorderAuthenticator(QObject* item, QObject* target, bool after)
    {
        ReorderAuthenticatorAsync(qobject_cast<AuthenticatorItemModel*>(item),
                                  qobject_cast<AuthenticatorItemModel*>(target), after);
    }
    Q_INVOKABLE void encryptHelp();
    // The dialog pages: the import page (then a manual import), the export page, the per-token
    // dialog. Closing one reloads the list after an import.
    Q_INVOKABLE void showAddWindow();
    Q_INVOKABLE void showManualImport(int platform);
    Q_INVOKABLE void openExportWindow();
    Q_INVOKABLE void showAuthenticatorManagement(QObject* item);
    Q_INVOKABLE void closeSubPage();
    // A Steam guard page of a Steam card: "trade" (confirmations), "qr" (sign-in approval) or
    // "details" (device id, revocation code and data, shown after a fresh unlock).
    Q_INVOKABLE void openSteamPage(QObject* item, const QString& action);
    // A Steam import method of the import page: "JoinSteamAuthenticator", "SteamLoginImport" or
    // "SteamGuard".
    Q_INVOKABLE void openSteamImport(const QString& kind);
    // The cloud recovery page (after the security answer).
    Q_INVOKABLE void showRecoverWindow() { ShowRecoverWindowAsync(); }
    QCoro::Task<void> ShowRecoverWindowAsync();
    const QString& SubPageKind() const noexcept { return subPageKind_; }
    const QString& SubPageTitle() const noexcept { return subPageTitle_; }
    QObject* SubPage() const noexcept { return subPage_; }
    const QUrl& SubPageView() const noexcept { return subPageView_; }
    bool HasSteamPages() const noexcept { return static_cast<bool>(context_.SteamPages); }
    // Any input on the page: restarts the idle countdown.
    Q_INVOKABLE void noteActivity();
    // A tray entry was chosen.
    Q_INVOKABLE void copyFromTray(int id) { CopyFromTrayAsync(id); }

    QCoro::Task<void> LoadVaultAsync(bool reuseWhenUnchanged, bool requestUnlock);
    QCoro::Task<void> RunVaultOperationAsync(std::function<QCoro::Task<void>()> operation, bool isRead);
    QCoro::Task<void> SetPasswordProtectionAsync();
    QCoro::Task<void> RemovePasswordProtectionAsync();
    QCoro::Task<void> ToggleLocalProtectionAsync();
    QCoro::Task<void> ToggleWindowsHelloAsync();
    QCoro::Task<void> UpgradeVaultProtectionAsync();
    QCoro::Task<void> SyncAuthenticatorsAsync();
    // Replaces the cloud security question and answer after the current answer is given; not a
    // vault operation (it takes no lock and touches only the held answer, which becomes the new one).
    QCoro::Task<void> ResetIndependentPasswordAsync();
    QCoro::Task<void> DeleteAuthAsync(AuthenticatorItemModel* item);
    // Removes a Steam authenticator from its Steam account (it stays in the vault): confirmation
    // naming the token and account, the account's password (used for this sign-in only), a
    // second sign-in with the current guard code when Steam asks for one, then the removal.
    QCoro::Task<void> UnbindingSteamAuthAsync(AuthenticatorItemModel* item);
    QCoro::Task<void> ReorderAuthenticatorAsync(AuthenticatorItemModel* item, AuthenticatorItemModel* target,
                                                bool after);
    QCoro::Task<void> MoveRelativeAsync(AuthenticatorItemModel* item, int step);
    QCoro::Task<void> CopyFromTrayAsync(int id);
    // A fresh unlock for showing or writing secrets (details, QR codes, single exports): asks for
    // the vault's unlock again even while the page is open; true for a vault without a lock.
    QCoro::Task<bool> AuthorizeSecretAccessAsync();
    // The vault credentials of the open session for writes (import, counters); nothing while locked.
    std::optional<CurrentPassword> SessionCredentials() const;
    // The vault's database file, as the person is told of it.
    QString VaultFile() const;
    // Locks now (the lock button, the idle timer, the desktop session's lock).
    void ReLock();

    static bool SourcesEqual(const std::vector<Row>& a, const std::vector<Row>& b);

signals:
    void AuthsChanged();
    void SearchTextChanged();
    void IsLoadingChanged();
    // A vault operation ended with no load left asked for.
    void LoadsSettled();
    void IsVerificationPassChanged();
    void VaultReadErrorChanged();
    void ProtectionChanged();
    void TrayEntriesChanged();
    // The vault operation lock was let go (for the operations waiting for it).
    void LockReleased();
    void SubPageChanged();
    void IdleLockMinutesChanged();

private:
    QCoro::Task<void> LoadCore(bool reuseWhenUnchanged, bool requestUnlock);
    QCoro::Task<void> AcquireLock();
    bool TryAcquireLock();
    void ReleaseLock();
    QCoro::Task<bool> EnsureAnswerAsync();
    QCoro::Task<void> ChangeProtectionAsync(bool local, std::optional<QString> current, std::optional<QString> next,
                                            bool useHello, bool helloVerified);
    QCoro::Task<std::pair<std::optional<QString>, bool>> RequestCurrentPasswordAsync();
    QCoro::Task<bool> SaveSessionEntryAsync(Entry entry);
    QCoro::Task<bool> RenameSessionEntryAsync(Entry entry, QString name);
    bool CanManageVault() const { return !disposed_ && hasVaultData_ && verificationPass_; }
    void UpdateProtectionState(const std::vector<Row>& rows);
    void ClearVaultSession();
    void SetLoading(bool loading);
    void SetReadError(std::optional<QString> error);
    void SetVerificationPass(bool pass);
    void ReplaceItems(std::vector<Entry> entries);
    void RemoveItem(AuthenticatorItemModel* item);
    void RebuildDisplay();
    bool Matches(AuthenticatorItemModel& item);
    std::vector<AuthenticatorItemModel*> SortedSource() const;
    void ArmIdleLock();
    // Asks the system whether it can verify the person now (a bounded wait) and offers the gate
    // accordingly.
    QCoro::Task<void> CheckVerifierAsync();
    void SetSubPage(QObject* page, QString kind, QString title, QUrl view = {}, bool owned = true);
    void ReleaseSubPage();
    // From the open of a page that takes pasted secrets or shows stored ones until its leftovers
    // are cleared (just after it is closed).
    void HoldPastedInput();
    void ReleasePastedInputLater();
    void ShowSteamPage(const QString& action, const Entry* entry);

    AuthenticatorPageContext context_;
    std::vector<AuthenticatorItemModel*> source_;
    std::vector<AuthenticatorItemModel*> auths_;
    QHash<QString, QStringList> pinyinCache_;
    QString searchText_;
    bool loading_ = false;
    // A load was asked for while another vault operation ran: it runs once that has ended.
    bool reloadPending_ = false;
    // An import page closed in this session (its import may write after the list was read).
    bool importClosed_ = false;
    bool verificationPass_ = false;
    std::optional<QString> readError_;
    bool hasVaultData_ = false;
    bool hasPassword_ = false;
    bool hasLocal_ = false;
    bool upgradeAvailable_ = false;
    bool helloEnabled_ = false;
    bool verifierAvailable_ = false;
    bool verifierNotInstalled_ = false;
    VaultUnlockMethod unlockMethod_ = VaultUnlockMethod::None;
    AccountPlatformAuthenticatorRepository::SessionKeys keys_;
    std::optional<QString> legacyPassword_;
    bool sessionVerifiedWithHello_ = false;
    std::optional<QString> answer_;
    std::optional<std::vector<Row>> loadedSources_;
    bool lockHeld_ = false;
    std::uint64_t idleGeneration_ = 0;
    QObject* subPage_ = nullptr;
    QString subPageKind_;
    QString subPageTitle_;
    QUrl subPageView_;
    bool subPageOwned_ = true;
    bool pastedInputHeld_ = false;
    bool pastedThisSession_ = false; // until the lock
    bool lockAfterQuestions_ = false; // a lock waits for a nested question to return
    bool disposed_ = false;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
