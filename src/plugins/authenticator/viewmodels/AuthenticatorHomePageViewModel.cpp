// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorHomePageViewModel.h"

#include "authenticator-library/FreedMemory.h"
#include "plugins/authenticator/core/ProcessDumps.h"
#include "plugins/authenticator/core/VaultQuestions.h"

#include "plugins/authenticator/viewmodels/AuthenticatorCloudBackup.h"
#include "plugins/authenticator/viewmodels/AuthenticatorExportViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorGeneralImportPageViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorImportPageViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorManagementPageViewModel.h"
#include "plugins/authenticator/viewmodels/AuthenticatorRecoverPageViewModel.h"

#include "plugins/authenticator/viewmodels/LiveCode.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/SecretTraces.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/SignalOrGone.h"
#include "common/core/pinyin/Pinyin.h"
#include "plugin-api/PluginTexts.h"
#include "steam-client/web/SteamWebModels.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Zentrix::WebService::UserAuthenticatorPushItem;
using Veyra::Zentrix::WebService::UserAuthenticatorPushRequest;
using Veyra::Zentrix::WebService::UserAuthenticatorResponse;
using Veyra::Zentrix::WebService::UserAuthenticatorTokenType;
using VovOzoz::WipeFreedMemory;

namespace {

// Drives the authenticator page: it opens and locks the vault, changes its protection,
// synchronises it with the cloud and shows one dialog page at a time. Rows travel from the
// repository through LoadCore(), which obtains session keys and decodes them, to ReplaceItems()
// and the sorted, filtered list. Loads and protection changes go through RunVaultOperationAsync();
// sync, deletion and reordering take the same lock themselves. ClearVaultSession() ends an open
// session and drops its keys and items. Code that resumes after a wait has to check that the page
// still exists before it touches members.
int CodeOf(const Veyra::Zentrix::WebService::ApiRsp<>& response)
{
    return static_cast<int>(response.Code);
}

// Changes the byte type between the web model and the serializer. An absent token stays absent and
// an empty one stays empty, so the two cases remain distinct for the conversion that follows.
std::optional<std::vector<std::byte>> AsBytes(const std::optional<std::vector<std::uint8_t>>& bytes)
{
    if (!bytes)
        return std::nullopt;
    std::vector<std::byte> out(bytes->size());
    std::transform(bytes->begin(), bytes->end(), out.begin(), [](std::uint8_t b) { return std::byte{b}; });
    return out;
}

// Serializes the entry's export form into the bytes that are uploaded. The sync also compares
// these bytes with the cloud's answer to recognise the record, so a change of this form affects
// both uses.
std::vector<std::uint8_t> TokenOf(const Veyra::Zentrix::Models::AuthenticatorDTO& entry)
{
    const auto bytes = Veyra::Common::CompactSerializer::Serialize(Veyra::Zentrix::Models::ToExport(entry, false));
    std::vector<std::uint8_t> out(bytes.size());
    std::transform(bytes.begin(), bytes.end(), out.begin(),
                   [](std::byte b) { return std::to_integer<std::uint8_t>(b); });
    return out;
}

// Fills numbered placeholders in list order: "{0} added, {1} updated" with "2" and "1" becomes "2
// added, 1 updated".
QString Format(QString text, std::initializer_list<QString> values)
{
    int i = 0;
    for (const auto& value : values)
        text.replace(QStringLiteral("{%1}").arg(i++), value);
    return text;
}

} // namespace

// Fills in a default clock, scheduler and pinyin service, so the rest of the class calls these
// three without a null test. Other parts of the context, such as Cloud, SteamPages and Settings,
// may stay empty and are tested where they are used.
AuthenticatorHomePageViewModel::AuthenticatorHomePageViewModel(AuthenticatorPageContext context, QObject* parent)
    : QObject(parent), TabItemViewModel(QStringLiteral("LocalAuth")), context_(std::move(context))
{
    if (!context_.Clock)
        context_.Clock = SystemUnixClock();
    if (!context_.Scheduler)
        context_.Scheduler = QtSingleShotScheduler();
    if (!context_.Pinyin)
        context_.Pinyin = std::make_shared<Veyra::Common::PinyinImpl>();
    // What an import added is listed once it is written: an import page that closes reads the
    // list again, and one closed before its import wrote (the list was read before the write)
    // has it read again now.
    if (context_.Helper)
        context_.Helper->SetAddedListener([self = QPointer<AuthenticatorHomePageViewModel>(this)] {
            // importClosed_ is set when an import page closes and reset when the session is
            // cleared, so a late write triggers a reload only in the session that started it.
            // While a dialog page is open nothing is read here, as closing an import page reads
            // the list anyway.
            if (self && !self->disposed_ && self->verificationPass_ && self->importClosed_ && !self->subPage_)
                self->LoadVaultAsync(false, false);
        });
}

AuthenticatorHomePageViewModel::~AuthenticatorHomePageViewModel()
{
    if (context_.Helper)
        context_.Helper->SetAddedListener({});
    // Set before the session is cleared, because ClearVaultSession() and the page helpers skip
    // their signals once this is true. Ending alive_ at the same point makes suspended coroutines
    // return when they resume instead of using members that are gone.
    disposed_ = true;
    alive_.End();
    ClearVaultSession();
    // Handles a hold that the clearing above did not pass on to the timed release. Resetting the
    // flag together with the two calls keeps the hold and its release paired.
    if (pastedInputHeld_) {
        pastedInputHeld_ = false;
        SetSecretsHeld(SecretHolder::PastePage, false);
        WipeFreedMemory(false);
    }
}

// ---- presentation ----

QList<QObject*> AuthenticatorHomePageViewModel::AuthsObjects() const
{
    QList<QObject*> list;
    list.reserve(static_cast<qsizetype>(auths_.size()));
    for (auto* item : auths_)
        list.push_back(item);
    return list;
}

// Follows unlockMethod_, which UpdateProtectionState() derives from the stored rows, so the text
// is right while the vault is still locked. The WindowsHello value stands for verification through
// polkit here.
QString AuthenticatorHomePageViewModel::UnlockVaultText() const
{
    switch (unlockMethod_) {
    case VaultUnlockMethod::WindowsHello:
        return AuthText(u"Auth_VaultHelloUnlock", u"Unlock with system verification");
    case VaultUnlockMethod::LegacyPassword:
        return AuthText(u"Auth_VaultHelloRecovery", u"Unlock with existing password");
    default:
        return AuthText(u"Verify", u"Verify");
    }
}

QString AuthenticatorHomePageViewModel::VaultLockedMessage() const
{
    switch (unlockMethod_) {
    case VaultUnlockMethod::WindowsHello:
        return AuthText(u"Auth_VaultHelloLocked",
                        u"The vault is locked. Verify your identity in the system's polkit prompt to unlock it.");
    case VaultUnlockMethod::LegacyPassword:
        return AuthText(u"Auth_VaultLegacyHelloLocked",
                        u"This vault still uses its original password for encryption. Unlock with that password, "
                        u"then change the unlock method in token settings.");
    default:
        return AuthText(u"Auth_PasswordProtectedVerifyFirst",
                        u"Your token is password protected, please verify the password first");
    }
}

// Names the action a click performs, which is the opposite of the current state: with verification
// on, the text offers to turn it off. The two texts below follow the same pattern.
QString AuthenticatorHomePageViewModel::WindowsHelloActionText() const
{
    return helloEnabled_ ? AuthText(u"Auth_VaultHelloDisable", u"Turn off system verification")
                         : AuthText(u"Auth_VaultHelloEnable", u"Use system verification (polkit)");
}

QString AuthenticatorHomePageViewModel::PasswordActionText() const
{
    return hasPassword_ ? AuthText(u"Auth_VaultChangePassword", u"Change custom password")
                        : AuthText(u"Auth_AddPasswordProtect", u"Enable custom password protection");
}

QString AuthenticatorHomePageViewModel::LocalProtectionActionText() const
{
    return hasLocal_ ? AuthText(u"Auth_RemoveMachineValidation", u"Turn off local encryption")
                     : AuthText(u"Auth_AddMachineValidation", u"Enable local encryption");
}

QString AuthenticatorHomePageViewModel::VaultProtectionSummary() const
{
    // System verification is tested first and wins over a password. Local encryption does not
    // count as an unlock method, so a vault that has nothing else is reported as having no in-app
    // lock.
    if (helloEnabled_)
        return AuthText(u"Auth_VaultHelloSummary", u"Unlock method: system verification (polkit)");
    if (hasPassword_)
        return AuthText(u"Auth_VaultPasswordSummary", u"Unlock method: custom password");
    return AuthText(u"Auth_VaultNoLockSummary", u"No in-app lock configured");
}

std::vector<std::pair<QString, int>> AuthenticatorHomePageViewModel::TrayEntries() const
{
    // Built from source_ instead of auths_, so a search typed on the page does not shorten the
    // tray menu. The entries carry ids, not pointers, because items are replaced on each reload.
    std::vector<std::pair<QString, int>> entries;
    for (auto* item : source_)
        entries.emplace_back(item->DisplayName(), item->Id());
    return entries;
}

// Searches the full list, including items hidden by the search text. Returns null for an id that
// is gone, for example after a reload or a lock.
AuthenticatorItemModel* AuthenticatorHomePageViewModel::FindById(int id) const
{
    for (auto* item : source_)
        if (item->Id() == id)
            return item;
    return nullptr;
}

// ---- list ----

void AuthenticatorHomePageViewModel::SetSearchText(const QString& text)
{
    if (searchText_ == text)
        return;
    searchText_ = text;
    emit SearchTextChanged();
    RebuildDisplay();
}

// Tries the cheap test first: empty search, then plain text without regard to case, then pinyin.
// The pinyin of a name is computed once and cached under that name, so a renamed token gets an
// entry of its own.
bool AuthenticatorHomePageViewModel::Matches(AuthenticatorItemModel& item)
{
    if (searchText_.isEmpty())
        return true;
    const QString& name = item.AuthName();
    if (name.contains(searchText_, Qt::CaseInsensitive))
        return true;
    auto found = pinyinCache_.find(name);
    if (found == pinyinCache_.end())
        found = pinyinCache_.insert(name, context_.Pinyin->GetPinyinArray(name));
    return Veyra::Common::Pinyin::SearchCompare(searchText_, name, *found, false, Qt::CaseInsensitive,
                                                context_.Pinyin.get());
}

// Orders by stored index, then by name in the user's locale, then by id, so equal indexes still
// give a fixed order. With index 1 for both "B" (id 5) and "A" (id 9), "A" comes first. Reordering
// and sync work on this unfiltered order, not on what the search shows.
std::vector<AuthenticatorItemModel*> AuthenticatorHomePageViewModel::SortedSource() const
{
    auto sorted = source_;
    std::stable_sort(sorted.begin(), sorted.end(), [](AuthenticatorItemModel* a, AuthenticatorItemModel* b) {
        if (a->AuthData().Index != b->AuthData().Index)
            return a->AuthData().Index < b->AuthData().Index;
        const int byName = QString::localeAwareCompare(a->AuthName(), b->AuthName());
        if (byName != 0)
            return byName < 0;
        return a->AuthData().Id < b->AuthData().Id;
    });
    return sorted;
}

// Recomputes the visible list from source_ and signals only when the sequence of items differs. It
// has to be called after a change of the search text, of a name, of an index or of source_ itself.
void AuthenticatorHomePageViewModel::RebuildDisplay()
{
    std::vector<AuthenticatorItemModel*> shown;
    for (auto* item : SortedSource())
        if (Matches(*item))
            shown.push_back(item);
    if (Veyra::Common::SetProperty(auths_, std::move(shown))) {
        emit AuthsChanged();
    }
}

// Builds the new items first, publishes them, and only then retires the old ones, so views have
// moved to the new list before the items they showed are disposed. The entries are moved in, and
// the new items are children of this object.
void AuthenticatorHomePageViewModel::ReplaceItems(std::vector<Entry> entries)
{
    auto old = std::move(source_);
    source_.clear();
    for (auto& entry : entries) {
        AuthenticatorItemModel::Services services;
        services.Clock = context_.Clock;
        services.Clipboard = context_.Clipboard.get();
        services.Prompts = context_.Prompts.get();
        // An item can outlive the moment this page is usable, and its save may start late. The
        // watch is tested before the page's member function is entered; a false result tells the
        // item that nothing was saved.
        services.SaveEntry = [this, alive = alive_.Watch()](Entry e) -> QCoro::Task<bool> {
            if (!alive)
                co_return false;
            co_return co_await SaveSessionEntryAsync(std::move(e));
        };
        services.Rename = [this, alive = alive_.Watch()](Entry e, QString name) -> QCoro::Task<bool> {
            if (!alive)
                co_return false;
            co_return co_await RenameSessionEntryAsync(std::move(e), std::move(name));
        };
        auto* item = new AuthenticatorItemModel(std::move(entry), std::move(services), this);
        // The name is part of both the sort order and the search, so a rename can move or hide the
        // item. The tray shows names as well and is refreshed with it.
        connect(item, &AuthenticatorItemModel::AuthNameChanged, this, [this] {
            RebuildDisplay();
            emit TrayEntriesChanged();
        });
        source_.push_back(item);
    }
    RebuildDisplay();
    // RebuildDisplay() stays silent when the search hides both the old and the new items, since
    // the visible list is empty before and after. This signal covers that case, in which the
    // entries behind the list were still replaced.
    if (!auths_.empty() || !old.empty())
        emit AuthsChanged();
    for (auto* item : old) {
        item->Dispose();
        item->deleteLater();
    }
    emit TrayEntriesChanged();
}

// Ignores an item that is no longer in the list, so a late deletion after a reload does nothing.
// The item leaves source_ and the visible list before it is disposed, and it is deleted through
// the event loop because a signal handler of its own may still be running.
void AuthenticatorHomePageViewModel::RemoveItem(AuthenticatorItemModel* item)
{
    const auto found = std::find(source_.begin(), source_.end(), item);
    if (found == source_.end())
        return;
    source_.erase(found);
    RebuildDisplay();
    item->Dispose();
    item->deleteLater();
    emit TrayEntriesChanged();
}

// ---- state ----

void AuthenticatorHomePageViewModel::SetLoading(bool loading)
{
    if (Veyra::Common::SetProperty(loading_, loading)) {
        emit IsLoadingChanged();
    }
}

void AuthenticatorHomePageViewModel::SetReadError(std::optional<QString> error)
{
    if (Veyra::Common::SetProperty(readError_, std::move(error))) {
        emit VaultReadErrorChanged();
    }
}

void AuthenticatorHomePageViewModel::SetVerificationPass(bool pass)
{
    if (verificationPass_ == pass)
        return;
    verificationPass_ = pass;
    emit IsVerificationPassChanged();
    // Opening the vault starts the idle countdown. Closing needs no counterpart here: the timer
    // callback tests the flag, and ClearVaultSession() also makes running timers stale.
    if (pass)
        ArmIdleLock();
}

// Derives the flags from the stored rows alone, without decrypting anything, so the locked panel
// can show the right texts. hasPassword_ has to be set before GetUnlockMethod(), which takes it as
// an argument, and helloEnabled_ follows from that result.
void AuthenticatorHomePageViewModel::UpdateProtectionState(const std::vector<Row>& rows)
{
    hasVaultData_ = !rows.empty();
    std::tie(hasLocal_, hasPassword_) = AuthenticatorHelper::HasEncrypt(rows);
    upgradeAvailable_ = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
        return AccountPlatformAuthenticatorRepository::NeedsProtectionUpgrade(row);
    });
    unlockMethod_ = context_.Helper->GetUnlockMethod(rows, hasPassword_);
    helloEnabled_ = unlockMethod_ == VaultUnlockMethod::WindowsHello;
    emit ProtectionChanged();
}

void AuthenticatorHomePageViewModel::ClearVaultSession()
{
    // Whoever acts on the session's secrets (the confirmation pollers) stops before they go.
    if ((verificationPass_ || !source_.empty()) && context_.VaultLocked)
        context_.VaultLocked();
    // A page that took pasted secrets in this session and was closed before: what the toolkit
    // took in since (the clipboard's owner may have been asked once more) goes with the lock.
    // One that is still open is cleared after its close, below.
    const bool forgetPasted = pastedThisSession_ && !pastedInputHeld_;
    pastedThisSession_ = false;
    importClosed_ = false;
    // The dialog pages hold decoded data of the open vault: they go with it.
    if (subPage_) {
        // Called while subPage_ is still set, as it asks that page to wipe its input. The fields
        // are cleared after it; resetting subPageOwned_ to true restores the default for the next
        // page.
        ReleaseSubPage();
        subPage_ = nullptr;
        subPageOwned_ = true;
        subPageView_.clear();
        subPageKind_.clear();
        subPageTitle_.clear();
        if (!disposed_)
            emit SubPageChanged();
    }
    if (forgetPasted && context_.ForgetDroppedInput) {
        // Freed memory is wiped while the dropped input is being forgotten, and the matching call
        // with false follows at once. This branch is for a page closed earlier in the session; an
        // open page takes the timed path through ReleaseSubPage().
        WipeFreedMemory(true); // what the clearing frees
        context_.ForgetDroppedInput();
        WipeFreedMemory(false);
    }
    SetVerificationPass(false);
    keys_.reset(); // the last holder wipes the derived keys
    WipeText(legacyPassword_);
    WipeText(answer_);
    // Without the remembered rows the next load cannot take the "unchanged" shortcut, so it
    // decodes the vault again.
    loadedSources_.reset();
    sessionVerifiedWithHello_ = false;
    // Timers already running compare their number with this one when they fire. Raising it turns
    // them into no-ops, so a countdown from this session cannot lock the next one.
    ++idleGeneration_;
    if (!source_.empty()) {
        // Wiped in place: a page or task that still holds a value finds no secret in it.
        for (auto* item : source_) {
            if (item->AuthData().Value)
                item->AuthData().Value->WipeSecrets();
            item->Dispose();
            item->deleteLater();
        }
        source_.clear();
        auths_.clear();
        // During destruction the signals are left out, because listeners would read a page that is
        // being taken apart.
        if (!disposed_) {
            emit AuthsChanged();
            emit TrayEntriesChanged();
        }
    }
    // The last copies of the secrets passed through vector registers: this thread's, the vault's
    // worker's and those of the toolkit's own threads (the display connection's reader took the
    // pasted data), which each keep theirs while they wait. The calls this thread returned from
    // left theirs on the unused part of its stack.
    Veyra::Common::WipeStackBelow();
    // Placed after the wiping above, since those steps handle secrets themselves and could leave
    // traces in registers again. Dropping the secrets-in-memory state comes last for the same
    // reason.
    Veyra::Common::ClearVectorRegistersOfEveryThread();
    SetVaultSecretsInMemory(false);
}

void AuthenticatorHomePageViewModel::ReLock()
{
    if (disposed_)
        return;
    // Every open question is answered "no" first. A question on a nested event loop still has the
    // asking page's handler below it on the stack: the pages go once it has returned.
    VaultQuestions::AnswerAllNo();
    if (VaultQuestions::NestedOpen() > 0) {
        // ReLock() may be called repeatedly while a nested question is open, for example by a
        // timer and by the user. The flag makes the calls share one pending callback, which runs
        // the whole method again and so copes with a question opened in between.
        if (!lockAfterQuestions_) {
            lockAfterQuestions_ = true;
            VaultQuestions::AfterNestedQuestions(this, [this] {
                lockAfterQuestions_ = false;
                ReLock();
            });
        }
        return;
    }
    // Reached with no nested question open, so no handler of a dialog page is waiting further down
    // the stack while its page is released.
    ClearVaultSession();
}

// Each sign of use starts the countdown afresh. A locked vault has nothing to count down, so
// activity on the locked panel is ignored.
void AuthenticatorHomePageViewModel::noteActivity()
{
    if (verificationPass_)
        ArmIdleLock();
}

void AuthenticatorHomePageViewModel::SetIdleLockMinutes(int minutes)
{
    // Keeps the value between 0, which turns the idle lock off, and 1440 minutes, one day: 2000
    // becomes 1440 and -5 becomes 0. The comparison with the current setting comes after this, so
    // an out-of-range value that clamps to the current one changes nothing.
    minutes = std::clamp(minutes, 0, 24 * 60);
    if (!context_.SetIdleLockMinutes || minutes == IdleLockMinutes())
        return;
    context_.SetIdleLockMinutes(minutes);
    emit IdleLockMinutesChanged();
    // An open vault counts from now with the new limit. For a locked one, raising the number is
    // enough to retire timers that were started under the old limit.
    if (verificationPass_)
        ArmIdleLock();
    else
        ++idleGeneration_;
}

// Timers are not cancelled but outdated. Each call takes the next number, and a callback acts only
// if its own number is still current: if activity starts timer 5 while timer 4 is running, timer 4
// fires first, sees 5 and does nothing.
void AuthenticatorHomePageViewModel::ArmIdleLock()
{
    const auto generation = ++idleGeneration_;
    const int minutes = context_.IdleLockMinutes ? context_.IdleLockMinutes() : 0;
    // The number has been raised by now, so switching the limit to 0 also disarms a timer that was
    // started before.
    if (minutes <= 0)
        return;
    context_.Scheduler(std::chrono::minutes(minutes), this, [this, generation] {
        // The conditions are tested when the timer fires, not when it starts, because the vault
        // may have been closed or its protection changed in the meantime. A running vault
        // operation is not interrupted.
        if (generation == idleGeneration_ && verificationPass_ && CanLockVault() && !loading_)
            ReLock();
    });
}

// Gives helpers the open session's keys so that they need not ask again. A locked vault yields
// nothing, which callers take as the sign to ask for an unlock. The keys are shared with the
// session, while a password text needed for legacy rows is copied.
std::optional<CurrentPassword> AuthenticatorHomePageViewModel::SessionCredentials() const
{
    if (!verificationPass_)
        return std::nullopt;
    CurrentPassword current;
    current.Success = true;
    current.Keys = keys_;
    current.Password = legacyPassword_;
    current.Local = hasLocal_;
    current.HelloVerified = sessionVerifiedWithHello_;
    return current;
}

// With the vault locked the helper receives no credentials and has to obtain them itself. The
// credentials are taken before the first wait, so a lock during the save does not change what this
// save uses.
QCoro::Task<bool> AuthenticatorHomePageViewModel::SaveSessionEntryAsync(Entry entry)
{
    auto current = SessionCredentials();
    co_return co_await context_.Helper->SaveAuthenticatorAsync(std::move(entry), std::move(current));
}

QCoro::Task<bool> AuthenticatorHomePageViewModel::RenameSessionEntryAsync(Entry entry, QString name)
{
    // While the vault is open the held keys write the new name; a locked vault is opened for it.
    auto current = SessionCredentials();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Taken before the entry is moved into the helper, since the error text below still needs the
    // name.
    const QString shown = AuthenticatorDisplayName(QString::fromStdString(entry.Name));
    std::optional<QString> unsaved;
    try {
        co_return co_await context_.Helper->SaveEditAuthNameAsync(std::move(entry), std::move(name),
                                                                  std::move(current));
    } catch (const std::exception& e) {
        // A write that fails (a full disk, a damaged file) keeps the old name, and says so.
        unsaved = AuthenticatorHelper::UnsavedText(
            AuthText(u"Auth_TokenNotRenamed_", u"The new name of the token {0} was not saved")
                .replace(QStringLiteral("{0}"), shown),
            e, alive ? VaultFile() : QString());
    }
    // The message is shown only while the page exists, because the prompts are reached through its
    // context. A failed write returns false in either case, so the item can keep its old name.
    if (alive && unsaved)
        context_.Prompts->ShowError(*unsaved);
    co_return false;
}

// Used in error messages that name the damaged or full file. An invalid connection gives an empty
// text instead of a path.
QString AuthenticatorHomePageViewModel::VaultFile() const
{
    const auto connection = context_.Repository->Connection();
    return connection.IsValid() ? connection.DatabasePath() : QString();
}

// ---- the lock of vault operations ----

QCoro::Task<void> AuthenticatorHomePageViewModel::AcquireLock()
{
    // A page that goes while this waits ends the wait; the caller's lifetime watch says so.
    while (lockHeld_)
        if (!co_await Veyra::Common::SignalOrGone(this, &AuthenticatorHomePageViewModel::LockReleased))
            co_return;
    // One release can wake several waiters. There is no wait between the last test in the loop and
    // this line, so the first to resume takes the lock and the others find it held and wait again.
    lockHeld_ = true;
}

// For actions that should be dropped, not queued, when another operation is running. Reordering
// uses it, since a move computed later would apply to a list the user no longer sees.
bool AuthenticatorHomePageViewModel::TryAcquireLock()
{
    if (lockHeld_)
        return false;
    lockHeld_ = true;
    return true;
}

void AuthenticatorHomePageViewModel::ReleaseLock()
{
    // The flag goes down before the signal, because a waiter resumed by the signal tests it
    // straight away and would otherwise go back to sleep with nobody left to wake it.
    lockHeld_ = false;
    emit LockReleased();
}

// Runs one load or protection change with the loading state, the lock and the error messages
// around it. The operation reports trouble by throwing; the text chosen here depends on the
// exception and on isRead. A call made while another operation is loading returns without running,
// so a caller that must not lose its request has to arrange that itself, as LoadVaultAsync() does.
QCoro::Task<void> AuthenticatorHomePageViewModel::RunVaultOperationAsync(std::function<QCoro::Task<void>()> operation,
                                                                         bool isRead)
{
    if (disposed_ || loading_)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Set before waiting for the lock, which sync or deletion may hold for a while. Further
    // operations started during that wait are then turned away instead of piling up.
    SetLoading(true);
    co_await AcquireLock();
    if (!alive)
        co_return;
    SetReadError(std::nullopt);
    std::optional<QString> failure;
    bool readFailure = false;
    try {
        co_await operation();
    } catch (const AuthenticatorReadException& e) {
        failure = AuthenticatorHelper::ReadErrorText(e.ResultCode());
        readFailure = true;
    } catch (const std::exception& e) {
        // A damaged vault file or a full disk is said as such.
        failure = AuthenticatorHelper::VaultFileProblemText(e, VaultFile());
        // The general text is a fallback for exceptions that the file check does not recognise.
        // For a read it says that no data was changed; for a protection change it says that the
        // change failed.
        if (!failure)
            failure = isRead ? AuthText(u"Auth_VaultReadFailed",
                                        u"Could not read all tokens. No data was changed. Check your data or use a "
                                        u"working backup.")
                             : AuthText(u"Auth_VaultChangeFailed", u"Could not change token protection.");
    }
    if (!alive)
        co_return;
    // A failed read leaves no trustworthy list, so the session is closed and the error stays on
    // the locked panel. A failed protection change keeps the vault open, and the message appears
    // as a prompt as well.
    if (failure && !disposed_) {
        if (isRead)
            ClearVaultSession();
        SetReadError(failure);
        // A failed load has locked already and shows its message on the locked panel only.
        if (verificationPass_) {
            if (readFailure)
                context_.Prompts->ShowWarning(*failure);
            else
                context_.Prompts->ShowError(*failure);
        }
    }
    // The lock is given back before the loading state ends, so by the time listeners hear that
    // loading has stopped, a new operation can start.
    ReleaseLock();
    SetLoading(false);
    // The request is cleared before it is served, so one that arrives during the second reading is
    // remembered separately. The nested call works because loading_ is false again. It emits
    // LoadsSettled when it ends, which is why this call returns without doing so.
    if (reloadPending_ && !disposed_) {
        reloadPending_ = false;
        co_await RunVaultOperationAsync([this]() { return LoadCore(false, false); }, true);
        co_return;
    }
    if (!disposed_)
        emit LoadsSettled();
}

// ---- loading ----

QCoro::Task<void> AuthenticatorHomePageViewModel::LoadVaultAsync(bool reuseWhenUnchanged, bool requestUnlock)
{
    // A load requested during another operation has two outcomes here: a mere refresh is dropped,
    // while one that must see new data is noted and waits. With requestUnlock the call goes on to
    // RunVaultOperationAsync(), which returns at once while loading_ is set, so a second click on
    // unlock opens no second prompt.
    if (loading_ && !requestUnlock && !disposed_) {
        // The page coming into sight again takes the list that the running operation leaves.
        if (reuseWhenUnchanged)
            co_return;
        // Another vault operation runs, and a load among them may have read the table before a
        // write that is done now (an import's, said already): the list is read again once it
        // has ended, never dropped; this call ends with that reading.
        reloadPending_ = true;
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        // A page that goes meanwhile ends the wait with it.
        while (alive && !disposed_ && (loading_ || reloadPending_))
            if (!co_await Veyra::Common::SignalOrGone(this, &AuthenticatorHomePageViewModel::LoadsSettled))
                co_return;
        co_return;
    }
    co_await RunVaultOperationAsync(
        [this, reuseWhenUnchanged, requestUnlock]() { return LoadCore(reuseWhenUnchanged, requestUnlock); }, true);
}

// Compares stored states without regard to order: rows 1, 2, 3 and 3, 1, 2 count as equal. The
// size test comes first, so an added or removed row is noticed before the rows are compared one by
// one.
bool AuthenticatorHomePageViewModel::SourcesEqual(const std::vector<Row>& a, const std::vector<Row>& b)
{
    if (a.size() != b.size())
        return false;
    return std::all_of(b.begin(), b.end(), [&a](const Row& row) {
        return std::any_of(a.begin(), a.end(), [&row](const Row& other) { return other.SameStoredState(row); });
    });
}

QCoro::Task<void> AuthenticatorHomePageViewModel::LoadCore(bool reuseWhenUnchanged, bool requestUnlock)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto rows = co_await context_.Repository->GetAllSourceAsync();
    if (!alive || disposed_)
        co_return;
    // Done before any unlock, so a load that stops at a locked vault has still updated the texts
    // and the unlock method shown there.
    UpdateProtectionState(rows);
    // The rows may have gained a stronger protection since the session was opened, for instance
    // through another process. A session that was not verified that way, or whose keys hold no
    // password, is closed here, and the rest of the method treats the vault as locked.
    if (verificationPass_ &&
        ((helloEnabled_ && !sessionVerifiedWithHello_) || (hasPassword_ && (!keys_ || !keys_->HasPassword()))))
        ClearVaultSession();
    // Requires an open session and remembered rows. ChangeProtectionAsync() drops those rows, so
    // the first load after a change decodes everything again.
    if (reuseWhenUnchanged && verificationPass_ && loadedSources_ && SourcesEqual(*loadedSources_, rows))
        co_return;
    // An open session reads with its keys; otherwise keys are made from the unlock.
    AccountPlatformAuthenticatorRepository::SessionKeys keys = verificationPass_ ? keys_ : nullptr;
    std::optional<QString> password = verificationPass_ ? legacyPassword_ : std::nullopt;
    bool helloVerified = helloEnabled_ && sessionVerifiedWithHello_;
    // Remembered now because verificationPass_ becomes true further down, while the second reading
    // and the VaultOpened call depend on how this load began.
    const bool wasOpen = verificationPass_;
    if (!wasOpen && unlockMethod_ != VaultUnlockMethod::None) {
        // An automatic load ends here with the vault locked and without a prompt; only a load that
        // was asked to unlock goes on. A vault without an unlock method skips this block and opens
        // directly.
        if (!requestUnlock)
            co_return;
        auto unlock = co_await context_.Helper->RequestVaultUnlockAsync(unlockMethod_);
        if (!alive || disposed_ || !unlock.Success) {
            // The user may have typed a password even though the page is gone or the check failed,
            // so the text is wiped before returning. This is not reported as an error, and the
            // vault stays locked.
            WipeText(unlock.Password);
            co_return;
        }
        password = std::move(unlock.Password);
        helloVerified = unlock.HelloVerified;
    }
    if (!keys)
        keys = context_.Repository->MakeSessionKeys(password.value_or(QString()), helloVerified);
    std::vector<Entry> records;
    try {
        auto task = context_.Repository->ConvertToListAsync(rows, keys, password.value_or(QString()));
        records = co_await std::move(task);
    } catch (...) {
        // The exception is passed on after the wipe. RunVaultOperationAsync() turns it into a
        // message and closes the session, as this is a read.
        WipeText(password);
        throw;
    }
    if (!alive || disposed_) {
        // The records were decoded although nobody will show them, so their secrets are erased in
        // place.
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(records);
        co_return;
    }
    // The rows were read before the prompt, and a prompt can stay open for a long time. They are
    // read once more, and a difference ends the load, so an unlock given for one state of the
    // vault is not applied to another. An already open session had no prompt and skips this.
    if (requestUnlock && !wasOpen) {
        const auto again = co_await context_.Repository->GetAllSourceAsync();
        if (!alive)
            co_return;
        if (!SourcesEqual(rows, again)) {
            AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(records);
            WipeText(password);
            throw Veyra::Common::InvalidOperationException("Authenticator vault changed during verification.");
        }
    }
    // Reaching this point means that the original password has opened the rows. The setting that
    // asked for system verification is switched off, and the vault counts as password-protected
    // from now on.
    if (unlockMethod_ == VaultUnlockMethod::LegacyPassword) {
        if (context_.Settings && context_.Settings->RequireWindowsHello())
            context_.Settings->TurnOffRequireWindowsHello();
        unlockMethod_ = VaultUnlockMethod::Password;
        emit ProtectionChanged();
    }
    sessionVerifiedWithHello_ = helloVerified;
    // Every salt of the vault is derived now: the text is dropped unless legacy rows need it.
    const bool legacyNeedsText = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
        return row.IsNeedSecondaryPassword && AccountPlatformAuthenticatorRepository::LegacyMode(row.Value) != 0;
    });
    // keys must have decoded the rows before this, because that is when the salts are derived from
    // the password. Afterwards the session works with derived keys, and the text survives only for
    // legacy rows that cannot be read without it.
    if (!legacyNeedsText) {
        keys->ForgetPassword();
        WipeText(password);
    }
    keys_ = std::move(keys);
    // In an open session the local text is a copy of the stored one, and equal texts need no
    // exchange. Otherwise the old text is wiped before the new value, possibly none, takes its
    // place.
    if (legacyPassword_ != password) {
        WipeText(legacyPassword_);
        legacyPassword_ = std::move(password);
    }
    loadedSources_ = std::move(rows);
    // The list is filled before the vault is announced as open, so a view that reacts to the
    // announcement finds the items already there.
    ReplaceItems(std::move(records));
    SetVerificationPass(true);
    CheckVerifierAsync(); // completes on its own
    // A vault that can lock keeps the process undumpable while it is open.
    SetVaultSecretsInMemory(CanLockVault());
    // Runs on the change from locked to open, not on reloads, which makes it the counterpart of
    // VaultLocked in ClearVaultSession(). The list is assembled from the items, since the records
    // were moved into them.
    if (!wasOpen && context_.VaultOpened) {
        std::vector<Entry> opened;
        for (auto* item : source_)
            opened.push_back(item->AuthData());
        context_.VaultOpened(opened);
    }
}

// ---- protection ----

QCoro::Task<std::pair<std::optional<QString>, bool>> AuthenticatorHomePageViewModel::RequestCurrentPasswordAsync()
{
    // The pair separates "no password needed" from "none given": an unprotected vault gives no
    // text and true, while a cancelled or blank answer gives false. The text is returned even with
    // false so that the caller can wipe it. Whether it is the right password is not tested here;
    // it is handed on as the current one.
    if (!hasPassword_)
        co_return std::pair<std::optional<QString>, bool>{std::nullopt, true};
    auto answer = co_await context_.Prompts->RequestPasswordAsync(
        AuthText(u"Title_InputAuthPassword", u"Please enter the token protection password"), QString(), false);
    const bool ok = answer && !answer->trimmed().isEmpty();
    co_return std::pair<std::optional<QString>, bool>{std::move(answer), ok};
}

// Re-encrypts the vault and moves the open session over to the new protection. It runs inside
// RunVaultOperationAsync(), which holds the lock and reports exceptions. next without a value
// means no custom password; to keep a password, the caller passes the same text as current and
// next. If the switch throws, the flags and keys below are untouched.
QCoro::Task<void> AuthenticatorHomePageViewModel::ChangeProtectionAsync(bool local, std::optional<QString> current,
                                                                        std::optional<QString> next, bool useHello,
                                                                        bool helloVerified)
{
    if (!CanManageVault())
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    co_await context_.Repository->SwitchEncryptionModeAsync(local, current.value_or(QString()),
                                                            next.value_or(QString()), useHello,
                                                            helloVerified || sessionVerifiedWithHello_);
    WipeText(current);
    if (!alive || disposed_)
        co_return;
    // Tested before unlockMethod_ is overwritten below, since it asks which method the vault had
    // until now.
    if (unlockMethod_ == VaultUnlockMethod::LegacyPassword && context_.Settings &&
        context_.Settings->RequireWindowsHello())
        context_.Settings->TurnOffRequireWindowsHello();
    // The flags are set from the arguments instead of from a fresh read. The order matters:
    // unlockMethod_ uses the new hasPassword_, and system verification takes precedence over a
    // password.
    hasLocal_ = local;
    hasPassword_ = next && !next->isEmpty();
    helloEnabled_ = useHello;
    unlockMethod_ = useHello ? VaultUnlockMethod::WindowsHello
                             : (hasPassword_ ? VaultUnlockMethod::Password : VaultUnlockMethod::None);
    sessionVerifiedWithHello_ = useHello;
    upgradeAvailable_ = false;
    // The session goes on with keys of the new protection; a new password's salt is derived here
    // (off this thread) so that the text can go at once.
    auto keys = context_.Repository->MakeSessionKeys(next.value_or(QString()), useHello);
    WipeText(next);
    WipeText(legacyPassword_);
    keys_.reset();
    // Decoding the rewritten rows makes the new keys derive what they need from the password. The
    // entries themselves are of no use here and are erased at once; the items on the page stay as
    // they are. Without a password there is nothing to derive, and the reading is skipped.
    if (hasPassword_) {
        auto rows = co_await context_.Repository->GetAllSourceAsync();
        if (!alive || disposed_)
            co_return;
        auto task = context_.Repository->ConvertToListAsync(std::move(rows), keys);
        auto opened = co_await std::move(task);
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened);
        if (!alive || disposed_)
            co_return;
    }
    // Comes after the decoding above; forgotten earlier, the password could no longer be used to
    // derive the keys.
    keys->ForgetPassword();
    keys_ = std::move(keys);
    // The remembered rows describe the old encryption. Dropping them makes the next load read the
    // vault anew.
    loadedSources_.reset();
    SetVaultSecretsInMemory(verificationPass_ && CanLockVault());
    emit ProtectionChanged();
}

QCoro::Task<void> AuthenticatorHomePageViewModel::SetPasswordProtectionAsync()
{
    co_await RunVaultOperationAsync(
        [this]() -> QCoro::Task<void> {
            if (!CanManageVault())
                co_return;
            auto& prompts = *context_.Prompts;
            // The question appears only when system verification would be replaced. Declining
            // leaves everything as it was, and no password has been asked for yet.
            if (helloEnabled_ && !co_await prompts.ConfirmAsync(
                                     AuthText(u"Auth_AddPasswordProtect", u"Enable custom password protection"),
                                     AuthText(u"Auth_VaultSwitchToPasswordTip",
                                              u"A custom password will replace system verification for unlocking. "
                                              u"Encryption for this user account stays on.")))
                co_return;
            auto [current, ok] = co_await RequestCurrentPasswordAsync();
            if (!ok) {
                WipeText(current);
                co_return;
            }
            const QString guidance =
                AuthText(u"Auth_VaultPasswordGuidance", u"Use 12–256 characters and a password you do not use "
                                                        u"elsewhere. Keep a working backup; the password cannot be "
                                                        u"recovered.");
            auto next = co_await prompts.RequestPasswordAsync(
                AuthText(u"Auth_VaultNewPassword", u"Set a new token password"), guidance, true);
            if (!next) {
                WipeText(current);
                co_return;
            }
            // The new password is checked before it has to be repeated. The guidance shown with
            // the field is shown again as the warning, so both state the same limits.
            if (!AuthenticatorHelper::IsValidNewPassword(*next)) {
                WipeText(current);
                WipeText(next);
                prompts.ShowWarning(guidance);
                co_return;
            }
            auto repeat = co_await prompts.RequestPasswordAsync(
                AuthText(u"Title_PasswordConfirm", u"Please enter your password again to confirm"), QString(), true);
            if (!repeat || *repeat != *next) {
                // Noted before the text is wiped: a cancelled repeat ends quietly, while a repeat
                // that differs gets a warning.
                const bool asked = repeat.has_value();
                WipeText(current);
                WipeText(next);
                WipeText(repeat);
                if (asked)
                    prompts.ShowWarning(
                        AuthText(u"LocalAuth_ProtectionAuth_PasswordErrorTip", u"Please enter the correct password"));
                co_return;
            }
            WipeText(repeat);
            // Local encryption keeps its state, and system verification is turned off, since a
            // vault has one of the two unlock methods. The success message is not reached if the
            // switch throws.
            co_await ChangeProtectionAsync(hasLocal_, std::move(current), std::move(next), false, false);
            prompts.ShowSuccess(
                AuthText(u"Success_AuthPasswordSetSuccessfully", u"Token password protection is set successfully."));
        },
        false);
}

QCoro::Task<void> AuthenticatorHomePageViewModel::RemovePasswordProtectionAsync()
{
    co_await RunVaultOperationAsync(
        [this]() -> QCoro::Task<void> {
            if (!CanManageVault() || !hasPassword_)
                co_return;
            auto [current, ok] = co_await RequestCurrentPasswordAsync();
            if (!ok) {
                WipeText(current);
                co_return;
            }
            if (!co_await context_.Prompts->ConfirmAsync(
                    AuthText(u"Auth_RemovePasswordProtect", u"Remove custom password protection"),
                    AuthText(u"Auth_VaultRemovePasswordTip", u"Unlocking the local vault will no longer require a "
                                                             u"custom password. Existing backups are not "
                                                             u"affected."))) {
                WipeText(current);
                co_return;
            }
            // No next value means that the password goes. Local encryption is passed on unchanged,
            // so removing the password does not also unbind the data from the device.
            co_await ChangeProtectionAsync(hasLocal_, std::move(current), std::nullopt, false, false);
            context_.Prompts->ShowSuccess(AuthText(u"Success_AuthPasswordRemovedSuccessfully",
                                                   u"Token password protection removed successfully."));
        },
        false);
}

QCoro::Task<void> AuthenticatorHomePageViewModel::ToggleLocalProtectionAsync()
{
    co_await RunVaultOperationAsync(
        [this]() -> QCoro::Task<void> {
            // System verification is set up together with local encryption, as
            // ToggleWindowsHelloAsync() passes true for it, so it cannot be switched off
            // separately while verification is on.
            if (!CanManageVault() || helloEnabled_)
                co_return;
            const bool enable = !hasLocal_;
            const bool confirmed = co_await context_.Prompts->ConfirmAsync(
                enable ? AuthText(u"Auth_AddMachineValidation", u"Enable local encryption")
                       : AuthText(u"Auth_RemoveMachineValidation", u"Turn off local encryption"),
                enable ? AuthText(u"Auth_VaultLocalRecoveryTip",
                                  u"Local encryption binds data to this device and, on Windows, to this user. Before "
                                  u"moving or reinstalling Windows, export a backup with a password and without "
                                  u"local encryption.")
                       : AuthText(u"Auth_VaultRemoveLocalTip", u"The tokens will no longer be bound to this device. "
                                                               u"Without a custom password, a copied database may "
                                                               u"be readable by others."));
            if (!confirmed)
                co_return;
            auto [current, ok] = co_await RequestCurrentPasswordAsync();
            if (!ok) {
                WipeText(current);
                co_return;
            }
            // The current password is also the next one, which keeps the password while the
            // binding changes. The copy is made before the move; without a password both are empty
            // and the vault stays without one.
            std::optional<QString> keep = current;
            co_await ChangeProtectionAsync(enable, std::move(current), std::move(keep), false, false);
            context_.Prompts->ShowSuccess(
                AuthText(u"Success_AuthProtectSuccessfully_", u"Token local computer protection {0} successful")
                    .replace(QStringLiteral("{0}"),
                             enable ? AuthText(u"Enable", u"Enable") : AuthText(u"Disable", u"Disable")));
        },
        false);
}

// Stays true while verification is on even if the verifier has disappeared, so the way to turn it
// off remains visible.
bool AuthenticatorHomePageViewModel::ShowWindowsHello() const
{
    return helloEnabled_ || verifierAvailable_;
}

// Started by LoadCore() without being waited for, so it may finish long after the list is shown,
// hence the test after the wait. It signals only when one of its two results has changed, which
// spares the views a refresh on each load.
QCoro::Task<void> AuthenticatorHomePageViewModel::CheckVerifierAsync()
{
    if (!context_.Helper)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto problem = co_await context_.Helper->CheckVerificationAsync();
    if (!alive || disposed_)
        co_return;
    const bool available = problem == Veyra::Zentrix::Client::UserVerificationProblem::None;
    const bool notInstalled = problem == Veyra::Zentrix::Client::UserVerificationProblem::NoAction;
    if (available != verifierAvailable_ || notInstalled != verifierNotInstalled_) {
        verifierAvailable_ = available;
        verifierNotInstalled_ = notInstalled;
        emit ProtectionChanged();
    }
}

bool AuthenticatorHomePageViewModel::VerifierNotInstalled() const
{
    // Reported only while verification is off. NoAction is the one problem that counts as not
    // installed; others leave this false even though verification is unavailable.
    return !helloEnabled_ && verifierNotInstalled_;
}

void AuthenticatorHomePageViewModel::explainVerifier()
{
    context_.Prompts->ShowWarning(
        AuthenticatorHelper::VerificationProblemText(Veyra::Zentrix::Client::UserVerificationProblem::NoAction));
}

QCoro::Task<void> AuthenticatorHomePageViewModel::ToggleWindowsHelloAsync()
{
    co_await RunVaultOperationAsync(
        [this]() -> QCoro::Task<void> {
            if (!CanManageVault())
                co_return;
            auto& prompts = *context_.Prompts;
            if (helloEnabled_) {
                if (!co_await prompts.ConfirmAsync(
                        AuthText(u"Auth_VaultHelloDisable", u"Turn off system verification"),
                        AuthText(u"Auth_VaultHelloDisableTip",
                                 u"The app will no longer ask for verification when opened. Account-bound "
                                 u"encryption stays on. Choose a custom password if you still want an in-app lock.")))
                    co_return;
                // The vault goes on with local encryption and without a password. No current
                // password is asked for, because a vault in this state is opened by verification,
                // whose result the session carries.
                co_await ChangeProtectionAsync(true, std::nullopt, std::nullopt, false, sessionVerifiedWithHello_);
                prompts.ShowSuccess(
                    AuthText(u"Auth_VaultHelloDisabled",
                             u"System verification is off. Encryption for this user account remains on."));
                co_return;
            }
            // Asked before anything is typed: without a checker, a session to prompt in or an
            // authority that answers, the password would be asked for nothing.
            using Veyra::Zentrix::Client::UserVerificationProblem;
            const auto problem = co_await context_.Helper->CheckVerificationAsync();
            if (disposed_)
                co_return;
            if (problem != UserVerificationProblem::None) {
                const bool notInstalled = problem == UserVerificationProblem::NoAction;
                // The fresh result also corrects what the page believed from the earlier check, so
                // the menu changes together with the warning.
                if (verifierAvailable_ || notInstalled != verifierNotInstalled_) {
                    verifierAvailable_ = false;
                    verifierNotInstalled_ = notInstalled;
                    emit ProtectionChanged();
                }
                // A missing installation is explained by its own text. For the other problems,
                // advice on polkit or a custom password is added.
                if (notInstalled) {
                    prompts.ShowWarning(AuthenticatorHelper::VerificationProblemText(problem));
                    co_return;
                }
                prompts.ShowWarning(AuthenticatorHelper::VerificationProblemText(problem) + QLatin1Char(' ') +
                                    AuthText(u"Auth_VerifyInstallOrPassword",
                                             u"Install and start polkit and its desktop agent, or choose a custom "
                                             u"password."));
                co_return;
            }
            if (!co_await prompts.ConfirmAsync(
                    AuthText(u"Auth_VaultHelloEnable", u"Use system verification (polkit)"),
                    AuthText(u"Auth_VaultHelloEnableTip",
                             u"The system's polkit prompt (your login password or fingerprint, as your desktop is set "
                             u"up) will replace the custom password, if set, for unlocking on this device. The vault "
                             u"will be encrypted for this user account. Export a password-protected backup without "
                             u"local encryption before moving to another computer or reinstalling the system.")))
                co_return;
            auto [current, ok] = co_await RequestCurrentPasswordAsync();
            if (!ok) {
                WipeText(current);
                co_return;
            }
            // The user has to pass the prompt once before the vault is switched to it. If that
            // fails, the vault keeps its old protection and the typed password is wiped.
            const auto verified = co_await context_.Helper->VerifyUserAsync();
            if (verified != UserVerificationProblem::None) {
                WipeText(current);
                prompts.ShowWarning(AuthenticatorHelper::VerificationProblemText(verified) + QLatin1Char(' ') +
                                    AuthText(u"Auth_VerifyNotTurnedOn", u"System verification was not turned on."));
                co_return;
            }
            // Local encryption is turned on whatever its earlier state, the custom password is
            // dropped, and the verification that has just succeeded is handed on so that no second
            // prompt is needed.
            co_await ChangeProtectionAsync(true, std::move(current), std::nullopt, true, true);
            prompts.ShowSuccess(
                AuthText(u"Auth_VaultHelloEnabled", u"The system's polkit prompt now unlocks your local tokens."));
        },
        false);
}

QCoro::Task<void> AuthenticatorHomePageViewModel::UpgradeVaultProtectionAsync()
{
    co_await RunVaultOperationAsync(
        [this]() -> QCoro::Task<void> {
            if (!CanManageVault() || !upgradeAvailable_)
                co_return;
            if (!co_await context_.Prompts->ConfirmAsync(
                    AuthText(u"Auth_VaultUpgrade", u"Upgrade legacy encryption"),
                    AuthText(u"Auth_VaultUpgradeTip",
                             u"Re-encrypt all tokens with your current settings. Export a working backup first; "
                             u"older versions may not be able to read the upgraded database.")))
                co_return;
            auto [current, ok] = co_await RequestCurrentPasswordAsync();
            if (!ok) {
                WipeText(current);
                co_return;
            }
            std::optional<QString> keep = current;
            // The settings stay the same, including the password, which is passed as both current
            // and next. The upgrade consists of the rewriting itself, after which
            // ChangeProtectionAsync() clears upgradeAvailable_.
            co_await ChangeProtectionAsync(hasLocal_, std::move(current), std::move(keep), helloEnabled_,
                                           sessionVerifiedWithHello_);
        },
        false);
}

void AuthenticatorHomePageViewModel::encryptHelp()
{
    const QString indent = QStringLiteral("    ");
    // An empty line followed by the indent, so each of the three paragraphs starts like the first.
    // The confirmation dialog serves as a plain text window, and its answer is not used.
    const QString separator = QStringLiteral("\r\n\r\n") + indent;
    context_.Prompts->ConfirmAsync(
        AuthText(u"Title_AuthEncryption", u"Token encryption help"),
        indent +
            AuthText(u"Auth_VaultPasswordGuidance", u"Use 12–256 characters and a password you do not use elsewhere. "
                                                    u"Keep a working backup; the password cannot be recovered.") +
            separator +
            AuthText(u"Auth_VaultLocalRecoveryTip",
                     u"Local encryption binds data to this device and, on Windows, to this user. Before moving or "
                     u"reinstalling Windows, export a backup with a password and without local encryption.") +
            separator +
            AuthText(u"Auth_VaultHelloHelp",
                     u"Choose either system verification (the polkit prompt: your login password or fingerprint) or a "
                     u"custom password to unlock. The prompt verifies access in the app; the encryption bound to this "
                     u"user account protects the files."));
}

// Asks for a fresh unlock before secrets are shown or exported, even though the session is open.
// It reads the rows anew, so the method asked for matches what is stored now. The session's own
// keys and items are not touched.
QCoro::Task<bool> AuthenticatorHomePageViewModel::AuthorizeSecretAccessAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto rows = co_await context_.Repository->GetAllSourceAsync();
    if (!alive)
        co_return false;
    VaultUnlockMethod method = VaultUnlockMethod::None;
    try {
        method =
            context_.Helper->GetUnlockMethod(rows, AccountPlatformAuthenticatorRepository::HasSecondaryPassword(rows));
    } catch (const AuthenticatorReadException&) {
        // If the unlock method cannot be determined from the rows, access is refused.
        co_return false;
    }
    // A vault without an unlock method grants access without a question; a caller that needs a
    // further warning shows its own.
    if (method == VaultUnlockMethod::None)
        co_return true;
    auto opened = co_await context_.Helper->ReadAuthorizedVaultAsync(std::move(rows));
    // The helper proves the unlock by opening the vault. Success is the one result needed, so the
    // decoded entries and the password are erased before it is returned.
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened.Entries);
    WipeText(opened.Password);
    co_return opened.Success;
}

// ---- cloud ----

QCoro::Task<bool> AuthenticatorHomePageViewModel::EnsureAnswerAsync()
{
    // The answer is asked for once and then kept for the session, until ClearVaultSession() wipes
    // it. Callers may read answer_ directly after a true result.
    if (answer_ && !answer_->isEmpty())
        co_return true;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto answer = co_await context_.Helper->VerifyIndependentPasswordAsync();
    if (!alive)
        co_return false;
    if (!answer || answer->isEmpty())
        co_return false;
    answer_ = std::move(answer);
    co_return true;
}

QCoro::Task<void> AuthenticatorHomePageViewModel::ResetIndependentPasswordAsync()
{
    if (disposed_)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto& helper = *context_.Helper;
    auto& prompts = *context_.Prompts;
    const std::optional<QString> question = co_await helper.GetIndependentPasswordQuestionAsync();
    if (!alive)
        co_return;
    // Without a question there is no cloud password to reset, so the user is told that before
    // being asked for anything.
    if (!question) {
        prompts.ShowWarning(AuthText(u"Auth_Sync_NoHasPassword", u"Cloud token sync password not set"));
        co_return;
    }
    std::optional<QString> current = co_await helper.VerifyIndependentPasswordAsync();
    if (!alive)
        co_return;
    if (!current || current->isEmpty())
        co_return;
    // The verified old answer is kept even if the steps below are cancelled, so a sync started
    // afterwards need not ask again.
    answer_ = current;
    const QString title = AuthText(u"Title_SetSecurityIssues", u"Set up Cloud Password");
    const std::optional<QString> newQuestion = co_await prompts.RequestTextAsync(
        title, AuthText(u"SubHeader_SyncReSetAuth", u"Resetting, please set a question and password for your Cloud "
                                                    u"Token. Please enter the \"Cloud Token Question\" first"));
    if (!alive || !newQuestion)
        co_return;
    const std::optional<QString> newAnswer =
        co_await prompts.RequestTextAsync(title, AuthText(u"SubHeader_PleaseEnterTheAnswerAgain",
                                                          u"Please enter the \"Cloud Secret Code Answer\" again"));
    if (!alive || !newAnswer || newQuestion->isEmpty() || newAnswer->isEmpty())
        co_return;
    const bool accepted = co_await helper.ResetIndependentPasswordAsync(*current, *newQuestion, *newAnswer);
    if (!alive)
        co_return;
    if (!accepted) {
        prompts.ShowError(AuthText(u"Error_SetSecurityIssuesFailed", u"Failed to set cloud password"));
        co_return;
    }
    // Stored only once the service has accepted the change. Until then answer_ holds the old one,
    // which remains the valid answer after a failure.
    answer_ = newAnswer;
}

// Copies in one direction per run, chosen by the number of tokens, and holds the vault lock
// throughout. Each early return therefore has to release the lock, unless the page itself is gone.
// The reload comes at the very end.
QCoro::Task<void> AuthenticatorHomePageViewModel::SyncAuthenticatorsAsync()
{
    if (disposed_ || !verificationPass_ || !context_.Cloud)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    co_await AcquireLock();
    if (!alive)
        co_return;
    bool reload = false;
    try {
        auto& prompts = *context_.Prompts;
        const auto cloud = co_await context_.Cloud->GetAuthenticators();
        if (!alive)
            co_return;
        if (CodeOf(cloud) != 200) {
            // Only a missing login gets its own message here; for the other codes the sync ends
            // without one from this method.
            if (CodeOf(cloud) == 401)
                prompts.ShowError(AuthText(u"Error_PleaseLoginZentraVoriDev", u"Please log in to ZentraVoriDev first"));
            ReleaseLock();
            co_return;
        }
        if (!co_await EnsureAnswerAsync() || !alive) {
            if (alive)
                ReleaseLock();
            co_return;
        }
        if (!cloud.Content)
            throw Veyra::Common::InvalidDataException("The cloud authenticator list is missing.");
        std::vector<Entry> cloudEntries;
        for (const auto& record : *cloud.Content)
            cloudEntries.push_back(AuthenticatorHelper::ConvertToAuthenticatorDto(
                AsBytes(record.Token), record.Id, static_cast<std::int32_t>(record.Order)));
        const auto local = SortedSource();
        // With 3 local and 5 cloud tokens the cloud's list is applied to the vault; with 6 local
        // and 5 cloud tokens the missing ones are uploaded. Equal numbers take the first path.
        if (local.size() <= cloudEntries.size()) {
            int added = 0, updated = 0;
            for (auto& record : cloudEntries) {
                const auto match = std::find_if(local.begin(), local.end(), [&record](AuthenticatorItemModel* item) {
                    return item->AuthData().ServerId == record.ServerId;
                });
                if (match != local.end()) {
                    // Works on a copy, so the displayed item changes with the reload and not
                    // halfway through the loop. Name and order are taken from the cloud; the local
                    // secret is left as it is.
                    Entry entry = (*match)->AuthData();
                    bool changed = false;
                    if (entry.Name != record.Name) {
                        entry.Name = record.Name;
                        changed = true;
                    }
                    if (entry.Index != record.Index) {
                        entry.Index = record.Index;
                        changed = true;
                    }
                    // A token that already agrees is not written and not counted. If none was
                    // added or updated, the summary says that the local data is the latest.
                    if (!changed)
                        continue;
                    entry.LastUpdate = Veyra::Common::DateTimeOffset::Now();
                    std::vector<Entry> one{entry};
                    co_await context_.Repository->InsertOrUpdateAsync(std::move(one), hasLocal_, keys_,
                                                                      legacyPassword_.value_or(QString()));
                    ++updated;
                } else {
                    ++added;
                    record.LastUpdate = Veyra::Common::DateTimeOffset::Now();
                    std::vector<Entry> one{record};
                    co_await context_.Repository->InsertOrUpdateAsync(std::move(one), hasLocal_, keys_,
                                                                      legacyPassword_.value_or(QString()));
                }
                // Entries written before the page went stay written; the loop simply stops, as the
                // next step would use members.
                if (!alive)
                    co_return;
            }
            const QString summary = added == 0 && updated == 0
                                        ? AuthText(u"Auth_Sync_LatestData", u"The local token is the latest data")
                                        : Format(PluginTexts::GetCount(u"Auth_Sync_UpdateTips", added,
                                                                       u"{0} local token added, {1} updated",
                                                                       u"{0} local tokens added, {1} updated"),
                                                 {QString::number(added), QString::number(updated)});
            prompts.ShowSuccess(
                AuthText(u"Success_CloudSynchronizationSuccessful", u"Cloud synchronization successful: {0}")
                    .replace(QStringLiteral("{0}"), summary));
            reload = true;
        } else {
            std::vector<UserAuthenticatorPushItem> difference;
            // What was sent for each token, to know its record in the cloud's list afterwards.
            struct Sent {
                AuthenticatorItemModel* Item;
                UserAuthenticatorPushItem Values;
            };
            std::vector<Sent> sent;
            // The uploaded form contains the secrets. The guard overwrites these copies on each
            // way out of the branch, including exceptions and the early returns.
            const auto wipeSent = qScopeGuard([&sent] {
                for (auto& each : sent)
                    if (each.Values.Token)
                        std::fill(each.Values.Token->begin(), each.Values.Token->end(), std::uint8_t{0});
            });
            for (auto* item : local) {
                const auto& entry = item->AuthData();
                const bool inCloud = std::any_of(cloudEntries.begin(), cloudEntries.end(),
                                                 [&entry](const Entry& c) { return c.ServerId == entry.ServerId; });
                if (inCloud)
                    continue;
                UserAuthenticatorPushItem push;
                push.Name = entry.Name;
                push.Id = entry.ServerId;
                push.TokenType = entry.Platform() == Veyra::Zentrix::Models::AuthenticatorPlatform::HOTP
                                     ? UserAuthenticatorTokenType::HOTP
                                     : UserAuthenticatorTokenType::TOTP;
                push.Order = entry.Index;
                push.Token = TokenOf(entry);
                // The list for the request receives its own copy, because that one is moved away
                // while sent is still needed for pairing the records.
                sent.push_back({item, push});
                difference.push_back(std::move(push));
            }
            // The limit applies to the total afterwards, that is, what the cloud holds plus what
            // would be added. Nothing has been sent when this is refused.
            if (difference.size() + cloudEntries.size() > MaxSyncValue) {
                prompts.ShowError(Format(AuthText(u"Error_CloudAuthMaximumQuantity___",
                                                  u"The number of cloud tokens has reached the upper limit of {0}. The "
                                                  u"number of cloud tokens is {1}. The number of {2} being uploaded "
                                                  u"is"),
                                         {QString::number(MaxSyncValue), QString::number(cloudEntries.size()),
                                          QString::number(difference.size())}));
                ReleaseLock();
                co_return;
            }
            // Taken before the list is moved into the request, as the success message names the
            // number.
            const auto count = difference.size();
            UserAuthenticatorPushRequest request;
            request.Difference = std::move(difference);
            request.Answer = answer_->toStdString();
            const auto pushed = co_await context_.Cloud->SyncAuthenticatorsToCloud(std::move(request));
            if (!alive)
                co_return;
            if (!pushed.IsSuccess()) {
                prompts.ShowError(AuthText(u"Error_FailedToSynchronizeAuth", u"Sync to cloud token failed"));
                ReleaseLock();
                co_return;
            }
            if (!pushed.Content)
                throw Veyra::Common::InvalidDataException("The cloud answered without content.");
            const QString message = QString::fromStdString(pushed.Content->Message.value_or(std::string()));
            // A request that succeeded technically can still be refused by the service. The
            // service's own message is shown then, and no ids are stored.
            if (!pushed.Content->Result) {
                prompts.ShowError(message);
                ReleaseLock();
                co_return;
            }
            const auto again = co_await context_.Cloud->GetAuthenticators();
            if (!alive)
                co_return;
            // Equal sizes are half of the proof: if each cloud record then finds a different owner
            // below, no local token can be left without one.
            if (!again.Content || again.Content->size() != local.size()) {
                prompts.ShowError(AuthText(u"Error_DataNotUnified", u"Synchronization failed, data not unified"));
                ReleaseLock();
                co_return;
            }
            // The push answer names no ids: each record of the list read again is paired with the
            // local token that has its cloud id, else with the token whose record the upload sent
            // with exactly its values (name, token, kind). The pairing is checked whole before
            // anything is written: every local token is paired exactly once, no record could be
            // two tokens', so a cloud list that does not mirror this vault takes no id over to the
            // wrong token.
            std::vector<std::pair<AuthenticatorItemModel*, const UserAuthenticatorResponse*>> pairs;
            bool unified = true;
            for (const auto& record : *again.Content) {
                std::vector<AuthenticatorItemModel*> owners;
                for (auto* item : local)
                    if (item->AuthData().ServerId == record.Id)
                        owners.push_back(item);
                // Values are compared only if no token carries the record's id. Two local tokens
                // with the same name, secret and kind would both match; that gives two owners, and
                // the whole pairing is rejected.
                if (owners.empty())
                    for (const auto& each : sent)
                        if (each.Values.Name == record.Name && each.Values.Token == record.Token &&
                            each.Values.TokenType == record.TokenType)
                            owners.push_back(each.Item);
                const bool taken = owners.size() == 1 &&
                                   std::any_of(pairs.begin(), pairs.end(),
                                               [&owners](const auto& pair) { return pair.first == owners.front(); });
                // No owner, several owners, or an owner that another record has claimed ends the
                // search. Nothing has been written to the vault by then.
                if (owners.size() != 1 || taken) {
                    unified = false;
                    break;
                }
                pairs.emplace_back(owners.front(), &record);
            }
            if (!unified) {
                prompts.ShowError(AuthText(u"Error_DataNotUnified", u"Synchronization failed, data not unified"));
                ReleaseLock();
                co_return;
            }
            for (const auto& [item, record] : pairs) {
                Entry entry = item->AuthData();
                // An id already stored is kept; only tokens that had none take over the id of
                // their record.
                if (!entry.ServerId)
                    entry.ServerId = record->Id;
                entry.LastUpdate = Veyra::Common::DateTimeOffset::Now();
                std::vector<Entry> one{entry};
                co_await context_.Repository->InsertOrUpdateAsync(std::move(one), hasLocal_, keys_,
                                                                  legacyPassword_.value_or(QString()));
                if (!alive)
                    co_return;
            }
            reload = true;
            prompts.ShowSuccess(
                Format(PluginTexts::GetCount(u"Success_AuthUpload__", count, u"{0} has uploaded {1} token to the cloud",
                                             u"{0} has uploaded {1} tokens to the cloud"),
                       {message, QString::number(count)}));
        }
    } catch (...) {
        // Thrown errors must not leave the lock held, or each later operation would wait for it.
        // The exception then goes on to the caller.
        if (alive)
            ReleaseLock();
        throw;
    }
    ReleaseLock();
    // Done after the release, because the load takes the same lock and would otherwise wait for
    // this method.
    if (reload)
        co_await LoadVaultAsync(false, false);
}

QCoro::Task<void> AuthenticatorHomePageViewModel::DeleteAuthAsync(AuthenticatorItemModel* item)
{
    if (!item)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // A lock or a reload can delete the item while the dialog is open. The guarded pointer turns
    // null then, and it is tested after the waits before the item is used again.
    QPointer<AuthenticatorItemModel> guard(item);
    // The confirmation names what goes: the token and, for Steam, its account.
    QString named = item->DisplayName();
    if (item->HasAccountName())
        named += QStringLiteral(" (") + item->AccountName() + QLatin1Char(')');
    const bool confirmed = co_await context_.Prompts->ConfirmAsync(
        AuthText(u"Title_DeleteAuth", u"Delete the token"),
        named + QStringLiteral("\r\n\r\n") +
            AuthText(u"LocalAuth_DeleteAuthTip2",
                     u"Are you sure you want to permanently delete this token? You will completely lose the token "
                     u"data. It is highly recommended that you \"unbind the token\" before performing this "
                     u"operation."));
    if (!confirmed || !alive || !guard)
        co_return;
    // Taken after the confirmation, so an open dialog does not block other vault operations.
    co_await AcquireLock();
    if (!alive)
        co_return;
    try {
        if (disposed_ || !guard) {
            ReleaseLock();
            co_return;
        }
        // The cloud copy is dealt with first, and only for a token that has a cloud id. Cancelling
        // the question for the cloud password ends the deletion before anything is removed.
        if (item->AuthData().ServerId && context_.Cloud) {
            if (!co_await EnsureAnswerAsync() || !alive || !guard) {
                if (alive)
                    ReleaseLock();
                co_return;
            }
            UserAuthenticatorPushItem push;
            push.Id = item->AuthData().ServerId;
            push.IsDeleted = true;
            UserAuthenticatorPushRequest request;
            request.Difference = std::vector<UserAuthenticatorPushItem>{push};
            request.Answer = answer_->toStdString();
            const auto pushed = co_await context_.Cloud->SyncAuthenticatorsToCloud(std::move(request));
            if (!alive)
                co_return;
            if (!pushed.Content && pushed.IsSuccess())
                throw Veyra::Common::InvalidDataException("The cloud answered without content.");
            if (!guard) {
                ReleaseLock();
                co_return;
            }
            // A failure in the cloud is only a warning, and the local deletion goes on. The
            // content is read only for a successful answer, for which the test above has already
            // ruled out missing content.
            if (!pushed.IsSuccess() || !pushed.Content->Result)
                context_.Prompts->ShowWarning(
                    AuthText(u"Error_DelCloudData", u"Failed to delete cloud data synchronously"));
            else
                context_.Prompts->ShowSuccess(
                    AuthText(u"Success_DelCloudData", u"Successfully deleted cloud data synchronously"));
        }
        // A write that fails (a full disk, a damaged file) keeps the token, and says so.
        std::optional<QString> unsaved;
        try {
            co_await context_.Helper->DeleteAuthAsync(item->AuthData());
        } catch (const std::exception& e) {
            unsaved =
                AuthenticatorHelper::UnsavedText(AuthText(u"Auth_TokenNotDeleted_", u"The token {0} was not deleted")
                                                     .replace(QStringLiteral("{0}"), named),
                                                 e, VaultFile());
        }
        if (!alive)
            co_return;
        if (unsaved) {
            context_.Prompts->ShowError(*unsaved);
        } else {
            // The item is taken off the page after the stored row is gone; a failed write leaves
            // it in the list.
            if (guard)
                RemoveItem(item);
            context_.Prompts->ShowSuccess(
                AuthText(u"Success_LocalAuthDelSuccessful", u"Local token data deleted successfully"));
        }
    } catch (...) {
        if (alive)
            ReleaseLock();
        throw;
    }
    ReleaseLock();
}

// Moves item directly before or behind target in the full order and saves the result. Calls with
// identical items, during loading or on a locked vault do nothing.
QCoro::Task<void> AuthenticatorHomePageViewModel::ReorderAuthenticatorAsync(AuthenticatorItemModel* item,
                                                                            AuthenticatorItemModel* target, bool after)
{
    if (loading_ || !verificationPass_ || disposed_ || !item || !target || item == target)
        co_return;
    if (!TryAcquireLock())
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto list = SortedSource();
    const auto from = std::find(list.begin(), list.end(), item);
    if (from == list.end() || std::find(list.begin(), list.end(), target) == list.end()) {
        ReleaseLock();
        co_return;
    }
    // Saved as a number, because the erase below invalidates the iterator.
    const auto fromIndex = from - list.begin();
    list.erase(from);
    // The target is looked up after the removal, so its position may have shifted. In A B C D,
    // moving A behind C leaves B C D with C at 1, so A goes to 2: B C A D. Moving B behind A gives
    // 1, which is where B was, and nothing is saved.
    auto to = std::find(list.begin(), list.end(), target) - list.begin() + (after ? 1 : 0);
    if (to == fromIndex) {
        ReleaseLock();
        co_return;
    }
    list.insert(list.begin() + to, item);
    const bool anyInCloud = std::any_of(list.begin(), list.end(),
                                        [](AuthenticatorItemModel* i) { return i->AuthData().ServerId.has_value(); });
    // The order is also kept in the cloud, so its password is needed as soon as one token has a
    // cloud id. A purely local list is saved without a question.
    if (anyInCloud && context_.Cloud && !co_await EnsureAnswerAsync()) {
        if (alive)
            ReleaseLock();
        co_return;
    }
    if (!alive)
        co_return;
    // The question may have stayed open while the vault was locked or an item was removed. The
    // pointers in list are compared with source_ without being followed, and they are used further
    // only if they are still the same items.
    const bool unchanged = !disposed_ && source_.size() == list.size() &&
                           std::all_of(list.begin(), list.end(), [this](AuthenticatorItemModel* i) {
                               return std::find(source_.begin(), source_.end(), i) != source_.end();
                           });
    if (!unchanged) {
        ReleaseLock();
        co_return;
    }
    std::vector<Entry> entries;
    for (auto* i : list)
        entries.push_back(i->AuthData());
    try {
        co_await context_.Helper->SaveOrderAsync(std::move(entries), answer_);
    } catch (const std::exception& e) {
        // The items still have their old indexes here, so the page goes on showing the order it
        // had before the move.
        if (!alive)
            co_return;
        context_.Prompts->ShowError(
            AuthText(u"Auth_Sync_MoveError", u"Data is not synchronized, token order adjustment failed") +
            QStringLiteral(": ") + QString::fromUtf8(e.what()));
        ReleaseLock();
        co_return;
    }
    if (!alive)
        co_return;
    if (!disposed_) {
        // Numbers run from 1 in the new order and are set on the items only after the save has
        // succeeded. RebuildDisplay() then sorts by them.
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i]->AuthData().Index = static_cast<std::int32_t>(i + 1);
        RebuildDisplay();
    }
    ReleaseLock();
}

// Counts in the visible list, so with a search active the item moves past the neighbour the user
// sees. From position 2, a step of -1 places it before the item at 1, and a step of 1 places it
// behind the item at 3. Steps beyond either end are ignored.
QCoro::Task<void> AuthenticatorHomePageViewModel::MoveRelativeAsync(AuthenticatorItemModel* item, int step)
{
    if (!item)
        co_return;
    const auto position = std::find(auths_.begin(), auths_.end(), item);
    if (position == auths_.end())
        co_return;
    const auto p = (position - auths_.begin()) + step;
    if (p < 0 || p >= static_cast<std::ptrdiff_t>(auths_.size()))
        co_return;
    co_await ReorderAuthenticatorAsync(item, auths_[static_cast<std::size_t>(p)], step >= 1);
}

QCoro::Task<void> AuthenticatorHomePageViewModel::CopyFromTrayAsync(int id)
{
    if (!verificationPass_) {
        context_.Prompts->ShowWarning(VaultLockedMessage());
        co_return;
    }
    auto* item = FindById(id);
    // A tray menu may still show an entry that has since been deleted; its id is then not found.
    if (!item)
        co_return;
    co_await item->CopyCodeAsync();
}

// ---- dialog pages ----

void AuthenticatorHomePageViewModel::SetSubPage(QObject* page, QString kind, QString title, QUrl view, bool owned)
{
    // Closing an import (also one of Steam) reloads the list: it may hold a new entry.
    const bool reload = subPageKind_ == QStringLiteral("import") || subPageKind_ == QStringLiteral("manual") ||
                        (subPageKind_ == QStringLiteral("steam") && !subPageOwned_);
    // Works on the old page, so it has to run before the fields are replaced. The decision about
    // reloading is made above for the same reason, as it reads the old kind and ownership.
    ReleaseSubPage();
    subPage_ = page;
    subPageOwned_ = owned;
    subPageKind_ = std::move(kind);
    subPageTitle_ = std::move(title);
    subPageView_ = std::move(view);
    // A page that has a wipeInput() method is treated as one that takes secrets. The hold starts
    // after the old page was released, so the new page has a hold of its own even if the old one
    // is still being cleaned up.
    if (page && page->metaObject()->indexOfMethod("wipeInput()") >= 0)
        HoldPastedInput();
    if (!disposed_)
        emit SubPageChanged();
    // Happens when a page closes, not when another page replaces it.
    if (reload && !page && !disposed_) {
        importClosed_ = true;
        LoadVaultAsync(false, false);
    }
}

// Lets go of the current page but leaves subPage_ pointing to it; the caller sets the new value. A
// page that is not owned is wiped and kept, since someone else manages its lifetime.
void AuthenticatorHomePageViewModel::ReleaseSubPage()
{
    if (!subPage_)
        return;
    // A page that keeps what the person typed or pasted (the container's pages outlive their
    // dialog) forgets it now.
    if (subPage_->metaObject()->indexOfMethod("wipeInput()") >= 0)
        QMetaObject::invokeMethod(subPage_, "wipeInput", Qt::DirectConnection);
    if (subPageOwned_)
        subPage_->deleteLater();
    if (pastedInputHeld_)
        ReleasePastedInputLater();
}

void AuthenticatorHomePageViewModel::HoldPastedInput()
{
    if (pastedInputHeld_)
        return;
    // From the open on: a paste's copies are made by the text field before this hears of it.
    pastedInputHeld_ = true;
    pastedThisSession_ = true;
    // Each call with true is answered by one with false, made either by the timed release or by
    // the destructor.
    WipeFreedMemory(true);
    SetSecretsHeld(SecretHolder::PastePage, true);
}

void AuthenticatorHomePageViewModel::ReleasePastedInputLater()
{
    // Cleared at once instead of when the timer fires, so a page opened in the meantime starts a
    // new hold. The delayed step sees the flag set again and leaves the process state to that
    // page.
    pastedInputHeld_ = false;
    // The page's view goes with the events queued now (its loader deletes it later), and the
    // display's answers still on their way come in meanwhile (the clipboard's owner may be asked
    // again as the field goes); the renderer drops what it drew of the view with its next frame,
    // which on a busy machine comes later still. What is left is cleared once the windows have
    // drawn again after that moment, and only then does freed memory stop being wiped.
    //
    // No time is trusted to have seen the view go: on a busy machine its deletion, and that of
    // the objects the script engine lets go of when it collects, may still wait in the queue
    // when the moment comes. Every deletion waiting is made here, before the windows draw (they
    // drop what they drew of it) and again once they have, each after the engine has collected,
    // so that no copy of the paste is freed once freed memory is no longer wiped.
    constexpr std::chrono::milliseconds settle{250};
    // The cleaning has to happen even if this object is destroyed first. The timers therefore
    // belong to the application, the two callbacks are copied, and this object is reached only
    // through the guarded pointer.
    QPointer<AuthenticatorHomePageViewModel> self(this);
    auto afterFrames = context_.AfterFramesDrawn;
    auto forget = context_.ForgetDroppedInput;
    const auto collectAndDelete = [forget] {
        if (forget)
            forget();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QTimer::singleShot(settle, QCoreApplication::instance(), [self, afterFrames, collectAndDelete] {
        collectAndDelete();
        auto release = [self, collectAndDelete] {
            // Twice: what a deletion let go of is collected, and what that collection gives up
            // is deleted, before the wiping ends.
            collectAndDelete();
            collectAndDelete();
            Veyra::Common::ClearVectorRegistersOfEveryThread();
            // A page opened again meanwhile holds the process undumpable itself.
            if (!self || !self->pastedInputHeld_)
                SetSecretsHeld(SecretHolder::PastePage, false);
            WipeFreedMemory(false);
        };
        // Without a hook for drawn frames, the release runs with the next turn of the event loop.
        if (afterFrames)
            afterFrames(std::move(release));
        else
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(release));
    });
}

void AuthenticatorHomePageViewModel::closeSubPage()
{
    // Passing no page is what makes SetSubPage() reload the list after an import.
    SetSubPage(nullptr, QString(), QString());
}

void AuthenticatorHomePageViewModel::showAddWindow()
{
    if (!verificationPass_ || loading_ || subPage_)
        return;
    // The page gets a function for the credentials, not the credentials themselves. They are
    // looked up at the moment of the import, so a vault locked in between supplies none.
    auto* page = new AuthenticatorImportPageViewModel({context_.Repository, context_.Helper, context_.Prompts,
                                                       context_.Files, [this] { return SessionCredentials(); }},
                                                      this);
    connect(page, &AuthenticatorImportPageViewModel::manualImportRequested, this,
            &AuthenticatorHomePageViewModel::showManualImport);
    connect(page, &AuthenticatorImportPageViewModel::steamImportRequested, this,
            &AuthenticatorHomePageViewModel::openSteamImport);
    SetSubPage(page, QStringLiteral("import"), AuthText(u"LocalAuth_AddAuth", u"Import Authenticator"));
}

void AuthenticatorHomePageViewModel::openSteamPage(QObject* object, const QString& action)
{
    // The object comes from the view and may be of another type or null; the cast yields null for
    // both, and nothing opens.
    auto* item = qobject_cast<AuthenticatorItemModel*>(object);
    if (!item || !item->IsSteamAuthenticator() || !verificationPass_ || loading_)
        return;
    ShowSteamPage(action, &item->AuthData());
}

void AuthenticatorHomePageViewModel::openSteamImport(const QString& kind)
{
    if (!verificationPass_ || loading_)
        return;
    // The missing entry tells ShowSteamPage() that this is an import, which decides how the
    // current page is replaced.
    ShowSteamPage(kind, nullptr);
}

void AuthenticatorHomePageViewModel::ShowSteamPage(const QString& action, const Entry* entry)
{
    if (!context_.SteamPages)
        return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // The page can keep this function for later use, so it tests the lifetime first and refuses
    // access once this object is gone.
    auto authorize = [this, alive]() -> QCoro::Task<bool> {
        if (!alive)
            co_return false;
        co_return co_await AuthorizeSecretAccessAsync();
    };
    auto made = context_.SteamPages(action, entry, std::move(authorize));
    if (!made || !made->ViewModel)
        return;
    // An owned page without a parent is adopted, so it is deleted with this object even if it is
    // never closed. A page that is not owned keeps its own arrangement.
    if (made->Owned && !made->ViewModel->parent())
        made->ViewModel->setParent(this);
    // An import method replaces the import page; closing it reloads the list like the import page.
    const bool fromImport = entry == nullptr;
    if (fromImport && subPage_ && subPageOwned_)
        subPage_->deleteLater();
    // With the pointer empty, ReleaseSubPage() returns early when it is called for the new page,
    // so the import page is not released a second time.
    if (fromImport)
        subPage_ = nullptr;
    SetSubPage(made->ViewModel, QStringLiteral("steam"), made->Title, made->View, made->Owned);
}

void AuthenticatorHomePageViewModel::showManualImport(int platform)
{
    if (!verificationPass_)
        return;
    auto* page = new AuthenticatorGeneralImportPageViewModel(
        platform, {context_.Repository, context_.Helper, context_.Prompts, [this] { return SessionCredentials(); }},
        this);
    // Replacing the import page keeps the reload that closing it starts.
    if (subPage_ && subPageOwned_)
        subPage_->deleteLater();
    // The fields are set directly instead of through SetSubPage(). The kind "manual" makes the
    // later close reload the list, as closing the import page would have done.
    subPage_ = page;
    subPageOwned_ = true;
    subPageView_.clear();
    subPageKind_ = QStringLiteral("manual");
    subPageTitle_ = AuthText(u"LocalAuth_AddAuth", u"Import Authenticator");
    emit SubPageChanged();
}

void AuthenticatorHomePageViewModel::openExportWindow()
{
    // An empty vault has nothing to export and is refused with the same message as a locked one.
    if (!verificationPass_ || source_.empty()) {
        context_.Prompts->ShowWarning(AuthText(u"Warning_RefuseOperate", u"The requested operation was denied"));
        return;
    }
    auto* page = new AuthenticatorExportViewModel(
        {context_.Repository, context_.Helper, context_.Prompts, context_.Files, context_.Clock}, this);
    SetSubPage(page, QStringLiteral("export"), AuthText(u"ExportAuth", u"Export Token"));
}

void AuthenticatorHomePageViewModel::showAuthenticatorManagement(QObject* object)
{
    auto* item = qobject_cast<AuthenticatorItemModel*>(object);
    if (!item || !verificationPass_)
        return;
    AuthenticatorManagementPageViewModel::Actions actions;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    actions.Authorize = [this, alive]() -> QCoro::Task<bool> {
        if (!alive)
            co_return false;
        co_return co_await AuthorizeSecretAccessAsync();
    };
    // Captured by value below, so an export that is still running keeps its services alive after
    // the management page has closed.
    const ExportServices services{context_.Repository, context_.Helper, context_.Prompts, context_.Files,
                                  context_.Clock};
    actions.ExportToken = [services, authorize = actions.Authorize](Entry entry) {
        return ExportSingleAsync(services, std::move(entry), authorize);
    };
    actions.ExportMaFile = [services, authorize = actions.Authorize](Entry entry) {
        return ExportMaFileAsync(services, std::move(entry), authorize);
    };
    actions.Prompts = context_.Prompts.get();
    auto* page = new AuthenticatorManagementPageViewModel(*item, std::move(actions), this);
    // The item is looked up by id when the details are requested, because a reload may have
    // replaced the object this page was opened for.
    connect(page, &AuthenticatorManagementPageViewModel::steamDetailsRequested, this, [this](int id) {
        if (auto* item = FindById(id))
            openSteamPage(item, QStringLiteral("details"));
    });
    SetSubPage(page, QStringLiteral("manage"), AuthText(u"ViewDetailedData", u"View detailed data"));
}

QCoro::Task<void> AuthenticatorHomePageViewModel::ShowRecoverWindowAsync()
{
    if (!context_.Cloud || subPage_)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Checked a second time, as another page may have been opened while the question for the cloud
    // password was waiting.
    if (!co_await EnsureAnswerAsync() || !alive || subPage_)
        co_return;
    auto* page = new AuthenticatorRecoverPageViewModel(context_.Cloud, context_.Prompts, *answer_, this);
    // The page is shown before its data is fetched, so the user sees it during the request.
    SetSubPage(page, QStringLiteral("recover"), AuthText(u"Auth_Sync_Recover", u"Recover Cloud Token"));
    co_await page->InitializeAsync();
}

QCoro::Task<void> AuthenticatorHomePageViewModel::UnbindingSteamAuthAsync(AuthenticatorItemModel* item)
{
    if (!item || disposed_)
        co_return;
    auto& prompts = *context_.Prompts;
    // The shared pointer keeps the Steam value alive through the waits below, even if its item is
    // removed from the list. The account name and the display name are copied for the same reason.
    auto steam = std::dynamic_pointer_cast<VovOzoz::SteamAuthenticator>(item->AuthData().Value);
    if (!steam) {
        prompts.ShowWarning(
            AuthText(u"Warning_OnlySupportSteamAuth", u"The unbinding function currently only supports Steam Guard"));
        co_return;
    }
    if (!context_.SteamSignIn || !context_.RemoveSteamAuthenticator)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    QPointer<AuthenticatorItemModel> guard(item);
    const QString account = item->AccountName();
    QString named = item->DisplayName();
    if (!account.isEmpty())
        named += QStringLiteral(" (") + account + QLatin1Char(')');
    if (!co_await prompts.ConfirmAsync(
            AuthText(u"LocalAuth_RemoveAuth", u"Unbind the token"),
            named + QStringLiteral("\r\n\r\n") +
                AuthText(u"ModelContent_ConfirmUnbinding",
                         u"Are you sure you want to unbind this token from your Steam account? This token will become "
                         u"invalid after unbinding. You can delete this token after unbinding.")))
        co_return;
    if (!alive || !guard)
        co_return;
    auto password = co_await prompts.RequestPasswordAsync(
        AuthText(u"Title_PleaseEnterLoginPassword", u"Please enter the Steam account login password"), QString(),
        false);
    if (!alive || !guard || !password || password->isEmpty()) {
        WipeText(password);
        co_return;
    }
    auto state = std::make_shared<Veyra::SteamClient::Models::SteamLoginState>();
    state->Username = account.toStdString();
    state->Password = password->toStdString();
    WipeText(password);
    auto forget = [&state] {
        if (state->Password)
            std::fill(state->Password->begin(), state->Password->end(), '\0');
        state->Password.reset();
    };
    try {
        co_await context_.SteamSignIn(state);
        // The first sign-in goes without a code. If it does not succeed, the current code of this
        // very token is added and the sign-in is tried once more.
        if (alive && guard && !state->Success) {
            if (auto live = CodeAt(*steam, context_.Clock()))
                state->TwofactorCode = live->Code;
            co_await context_.SteamSignIn(state);
        }
    } catch (...) {
        // The password is erased on failure too, before the exception goes on.
        forget();
        throw;
    }
    forget();
    if (!alive)
        co_return;
    const std::string token = state->AccessToken.value_or(std::string());
    // Without an access token there is nothing to authorise the removal, so an unsuccessful second
    // attempt ends here.
    if (token.empty()) {
        prompts.ShowWarning(AuthText(u"Warning_UnbindFailed", u"Unbinding token failed: Login failed"));
        co_return;
    }
    const bool removed = co_await context_.RemoveSteamAuthenticator(steam, token);
    if (!alive)
        co_return;
    // The local entry stays in the vault after a successful unbinding; deleting it is a separate
    // step for the user.
    if (removed)
        prompts.ShowSuccess(AuthText(u"Success_AuthUnbindSuccessful", u"Token unbinding successful"));
    else
        prompts.ShowError(AuthText(u"Error_AuthUnbindFailed", u"Unbinding token failed"));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
