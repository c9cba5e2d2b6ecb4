// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/AuthenticatorHelper.h"

#include "plugins/authenticator/core/VaultFileWriteException.h"

#include "authenticator-library/AuthenticatorValue.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/system/Exceptions.h"
#include "common/core/sqlite/SQLiteException.h"
#include "plugin-api/PluginTexts.h"

#include <QDir>

#include <sqlite3.h>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Common::InvalidOperationException;

namespace {

// Takes pointers, not views: GCC 12 cannot keep string-literal arrays across a coroutine's frame.
QString Text(const char16_t* key, const char16_t* english)
{
    return PluginTexts::Get(QStringView(key), QStringView(english));
}

// Text of nothing but whitespace counts as blank too, which IsValidNewPassword and
// RequestVaultUnlockAsync both rely on to turn away a password made of spaces.
bool IsBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// A name format of the tables with the platform and the rest put in; the rest goes in last, so
// that braces in a name are never read as a placeholder.
QString PlatformName(const char16_t* key, const char16_t* english, const QString& platform, const QString& rest)
{
    return Text(key, english).replace(QStringLiteral("{0}"), platform).replace(QStringLiteral("{1}"), rest);
}

} // namespace

// Recognises two stored shapes for each listed platform and rebuilds them through a translatable
// format. For a platform named P, "(P)main" is shown as "(P) main" and "P(main)" as "P (main)" in
// the English text. Only the display changes; a name that matches neither shape comes back as
// stored.
QString AuthenticatorDisplayName(const QString& stored)
{
    using Veyra::Zentrix::Models::AuthenticatorPlatform;
    for (const auto kind :
         {AuthenticatorPlatform::Steam, AuthenticatorPlatform::Microsoft, AuthenticatorPlatform::BattleNet,
          AuthenticatorPlatform::Google, AuthenticatorPlatform::HOTP, AuthenticatorPlatform::TOTP}) {
        const QString platform = QString::fromStdString(Veyra::Zentrix::Models::AuthenticatorPlatformName(kind));
        const QString first = QLatin1Char('(') + platform + QLatin1Char(')');
        // Something must follow the bracket, and it must not be a space: "(P)" alone has no name
        // to show, and "(P) main" is already spaced. The size test also has to come before at(),
        // which needs a valid position.
        if (stored.startsWith(first) && stored.size() > first.size() && !stored.at(first.size()).isSpace())
            return PlatformName(u"LocalAuth_NamePlatformFirst__", u"({0}) {1}", platform, stored.mid(first.size()));
        const QString last = platform + QLatin1Char('(');
        // The extra 1 is for the closing bracket, so "P()" with nothing inside stays as it is. For
        // "P(main)" the cut starts at 2 and takes 7 - 2 - 1 = 4 characters, "main".
        if (stored.startsWith(last) && stored.endsWith(QLatin1Char(')')) && stored.size() > last.size() + 1)
            return PlatformName(u"LocalAuth_NamePlatformLast__", u"{0} ({1})", platform,
                                stored.mid(last.size(), stored.size() - last.size() - 1));
    }
    return stored;
}

AuthenticatorHelper::AuthenticatorHelper(std::shared_ptr<AccountPlatformAuthenticatorRepository> repository,
                                         std::shared_ptr<IVaultPrompts> prompts,
                                         std::shared_ptr<IUserVerification> verification,
                                         std::shared_ptr<IAuthenticatorSettings> settings,
                                         std::shared_ptr<IAuthenticatorCloud> cloud)
    : repository_(std::move(repository)), prompts_(std::move(prompts)), verification_(std::move(verification)),
      settings_(std::move(settings)), cloud_(std::move(cloud))
{
}

// Turns a cloud token into a vault entry: the bytes are deserialized into an export record, the
// record is converted by FromExport, and the cloud's id and order are then put on top. Missing,
// unreadable or unknown data is reported as InvalidDataException, so a caller has one type to
// handle for a bad token.
AuthenticatorHelper::Entry
AuthenticatorHelper::ConvertToAuthenticatorDto(const std::optional<std::vector<std::byte>>& token,
                                               const Veyra::Common::Guid& id, std::int32_t order)
{
    if (!token || token->empty())
        throw Veyra::Common::InvalidDataException("The cloud authenticator has no token.");
    std::optional<Veyra::Zentrix::Models::AuthenticatorExportDTO> record;
    try {
        // The record is read as an optional, so bytes that deserialize well can still hold no
        // record. That case gets past the catch below and is caught by the test after it.
        record = Veyra::Common::CompactSerializer::Deserialize<
            std::optional<Veyra::Zentrix::Models::AuthenticatorExportDTO>>(*token);
    } catch (const std::exception&) {
        throw Veyra::Common::InvalidDataException("The cloud authenticator's token cannot be read.");
    }
    if (!record)
        throw Veyra::Common::InvalidDataException("The cloud authenticator has no token.");
    Entry entry;
    try {
        // Only ArgumentException is taken to mean an unknown kind; another exception from the
        // conversion passes on unchanged.
        entry = Veyra::Zentrix::Models::FromExport(*record);
    } catch (const Veyra::Common::ArgumentException&) {
        throw Veyra::Common::InvalidDataException("The cloud authenticator's token has an unknown kind.");
    }
    entry.ServerId = id;
    entry.Index = order;
    return entry;
}

// The order of the pair matters, as callers unpack it by position: first whether the rows have
// local protection, second whether they have a password.
std::pair<bool, bool> AuthenticatorHelper::HasEncrypt(const std::vector<Row>& rows)
{
    return {AccountPlatformAuthenticatorRepository::HasLocal(rows),
            AccountPlatformAuthenticatorRepository::HasSecondaryPassword(rows)};
}

// Chooses what the user must do before these rows can be decoded. Rows that need user verification
// win over the password question, and one such row is enough to decide for the whole vault.
VaultUnlockMethod AuthenticatorHelper::GetUnlockMethod(const std::vector<Row>& rows, bool hasPassword) const
{
    const bool hello = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
        return AccountPlatformAuthenticatorRepository::RequiresWindowsHello(row);
    });
    if (hello) {
        // Verification rows and a password together are not a combination this method can unlock,
        // so it throws instead of choosing one. ReadErrorText has no case for 400, so the user
        // sees the general read failure.
        if (hasPassword)
            throw AuthenticatorReadException(400);
        return VaultUnlockMethod::WindowsHello;
    }
    if (!hasPassword)
        return VaultUnlockMethod::None;
    // The old two-step setting matters only for a vault with a password; it adds a confirmation
    // before the same password prompt. Without a settings object it counts as off.
    return settings_ && settings_->RequireWindowsHello() ? VaultUnlockMethod::LegacyPassword
                                                         : VaultUnlockMethod::Password;
}

// The length is that of the untrimmed text in UTF-16 units, from 12 to 256 inclusive. Eleven
// letters and a trailing space therefore pass, twelve spaces fail as blank, and a character
// outside the basic plane counts as two.
bool AuthenticatorHelper::IsValidNewPassword(const QString& text)
{
    return !IsBlank(text) && text.size() >= 12 && text.size() <= 256;
}

QString AuthenticatorHelper::ReadErrorText(std::int32_t code)
{
    switch (code) {
    case 450:
        return Text(u"Auth_VaultHelloLocked",
                    u"The vault is locked. Verify your identity in the system's polkit prompt to unlock it.");
    case 902:
        return Text(u"Auth_VaultLocalReadFailed",
                    u"Could not decrypt locally protected tokens. Try the original device and user account, or import "
                    u"a backup without local encryption.");
    case 903:
        return Text(u"Auth_VaultPasswordFailed", u"The token password is incorrect or the protected data is damaged.");
    // Codes without a text of their own land here, among them 901 and 904 from the legacy form and
    // the 400 thrown by GetUnlockMethod.
    default:
        return Text(u"Auth_VaultReadFailed",
                    u"Could not read all tokens. No data was changed. Check your data or use a working backup.");
    }
}

// Gives a text only for failures the user can act on, a full disk or a damaged file. Nothing is
// returned for the rest, and the caller supplies its own general message, as ShowSaveFailure does.
std::optional<QString> AuthenticatorHelper::VaultFileProblemText(const std::exception& failure,
                                                                 const QString& vaultFile)
{
    const QString diskFull =
        Text(u"Auth_VaultDiskFull", u"Nothing was saved: the disk that holds the vault is full. Free some space and "
                                    u"try again.");
    // A full disk can surface in two ways, from writing a vault file or from SQLite, and both give
    // the same text. The pointer form of dynamic_cast yields null for another type, so testing
    // each type in turn cannot throw.
    if (const auto* file = dynamic_cast<const VaultFileWriteException*>(&failure))
        return file->DiskFull() ? std::optional(diskFull) : std::nullopt;
    const auto* sqlite = dynamic_cast<const Veyra::Common::SQLiteException*>(&failure);
    if (!sqlite)
        return std::nullopt;
    switch (sqlite->Result()) {
    // SQLite reports either damaged content or a file that is no database at all; the advice to
    // the user is the same for both.
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Text(u"Auth_VaultFileDamaged_",
                    u"The vault file {0} is damaged and cannot be read; it was left as it is. To get your tokens "
                    u"back, keep a copy of that file, move it away, restart the program and import your latest "
                    u"backup (.mpo).")
            .replace(QStringLiteral("{0}"), QDir::toNativeSeparators(vaultFile));
    case SQLITE_FULL:
        return diskFull;
    default:
        return std::nullopt;
    }
}

// Builds one line that names what was not saved and why. Unlike VaultFileProblemText it always has
// a reason: full disk, then damaged file, then a general write failure for the rest.
QString AuthenticatorHelper::UnsavedText(const QString& unsaved, const std::exception& failure,
                                         const QString& vaultFile)
{
    QString why;
    const auto* file = dynamic_cast<const VaultFileWriteException*>(&failure);
    const auto* sqlite = dynamic_cast<const Veyra::Common::SQLiteException*>(&failure);
    if ((file && file->DiskFull()) || (sqlite && sqlite->Result() == SQLITE_FULL)) {
        why = Text(u"Auth_VaultDiskFullReason",
                   u"the disk that holds the vault is full; the vault is as it was. Free some space and try again.");
    } else if (sqlite && (sqlite->Result() == SQLITE_CORRUPT || sqlite->Result() == SQLITE_NOTADB)) {
        why = Text(u"Auth_VaultDamagedReason_",
                   u"the vault file {0} is damaged. Keep a copy of it and import your latest backup (.mpo).")
                  .replace(QStringLiteral("{0}"), QDir::toNativeSeparators(vaultFile));
    } else {
        why = Text(u"Auth_VaultWriteFailedReason", u"the vault could not be written; it is as it was.");
    }
    // Filled in one pass: a token's name may hold "{1}" itself.
    const QString format = Text(u"Auth_Unsaved__", u"{0}: {1}");
    QString out;
    // Walks the format once and copies inserted text straight to the output, so it is never
    // scanned again. With the format "{0}: {1}" and the name "a{1}", the result starts with "a{1}:
    // "; two replace calls in a row would have put the reason inside the name.
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QStringView rest = QStringView(format).sliced(at);
        if (rest.startsWith(QLatin1String("{0}"))) {
            out += unsaved;
            // Together with the loop's own step this moves on by 3, the length of a placeholder.
            at += 2;
        } else if (rest.startsWith(QLatin1String("{1}"))) {
            out += why;
            at += 2;
        } else {
            out += format.at(at);
        }
    }
    return out;
}

// Without a verification object the answer is NoChecker, as in VerifyUserAsync, so both lead to
// the same text in VerificationProblemText.
QCoro::Task<UserVerificationProblem> AuthenticatorHelper::CheckVerificationAsync()
{
    if (!verification_)
        co_return UserVerificationProblem::NoChecker;
    co_return co_await verification_->CheckAsync();
}

QCoro::Task<UserVerificationProblem> AuthenticatorHelper::VerifyUserAsync()
{
    if (!verification_)
        co_return UserVerificationProblem::NoChecker;
    co_return co_await verification_->VerifyAsync();
}

QString AuthenticatorHelper::VerificationProblemText(UserVerificationProblem problem)
{
    switch (problem) {
    case UserVerificationProblem::None:
        // Empty because there is nothing to report; RequestVaultUnlockAsync asks for a text only
        // after a failed verification.
        return QString();
    case UserVerificationProblem::NoChecker:
        return Text(u"Auth_VerifyNoChecker",
                    u"System verification is unavailable: polkit's checker (pkcheck) is not installed.");
    case UserVerificationProblem::NoDesktop:
        return Text(u"Auth_VerifyNoDesktop", u"System verification is unavailable: this session has no graphical "
                                             u"desktop to show its prompt in.");
    case UserVerificationProblem::NoAuthority:
        return Text(u"Auth_VerifyNoAuthority",
                    u"System verification is unavailable: no polkit authority answers on the system bus.");
    case UserVerificationProblem::NoAgent:
        return Text(u"Auth_VerifyNoAgent",
                    u"System verification is unavailable: no polkit agent of the desktop could show its prompt.");
    case UserVerificationProblem::Cancelled:
        return Text(u"Auth_VerifyCancelled", u"The system verification was cancelled.");
    case UserVerificationProblem::Refused:
        return Text(u"Auth_VerifyRefused", u"The system's polkit check did not verify your identity.");
    case UserVerificationProblem::NoAction:
        return Text(u"Auth_VerifyNoAction",
                    u"System verification is not installed: polkit does not know the program's action "
                    u"org.lumora.authenticator.verify. As root, copy org.lumora.authenticator.policy (from the "
                    u"program's share/polkit-1/actions folder) to /usr/share/polkit-1/actions; the program's "
                    u"package installs it.");
    case UserVerificationProblem::Failed:
        // Leaves the switch for the general text after it. There is no default case, so a compiler
        // that checks enum switches can point out a newly added problem that has no text yet.
        break;
    }
    return Text(u"Auth_VerifyFailed", u"The system's polkit check could not run.");
}

// Runs the dialogue for one unlock method. Success means the user did their part, not that the
// vault can be opened: a typed password is tested only when ReadAuthorizedVaultAsync decodes the
// rows. A result returned untouched tells the caller to stop.
QCoro::Task<VaultUnlockResult> AuthenticatorHelper::RequestVaultUnlockAsync(VaultUnlockMethod method)
{
    VaultUnlockResult result;
    switch (method) {
    case VaultUnlockMethod::WindowsHello: {
        const auto problem = co_await VerifyUserAsync();
        // Kept apart from Success because the decoding needs to know that verification took place;
        // the password paths leave it untouched.
        result.HelloVerified = problem == UserVerificationProblem::None;
        result.Success = result.HelloVerified;
        if (!result.Success)
            prompts_->ShowWarning(VerificationProblemText(problem) + QLatin1Char(' ') +
                                  Text(u"Auth_VerifyStillLocked", u"The vault is still locked."));
        co_return result;
    }
    case VaultUnlockMethod::LegacyPassword:
        // The user must agree first, as a successful unlock by this path ends with the old setting
        // being turned off in ReadAuthorizedVaultAsync. Declining ends here, before a password is
        // asked for.
        if (!co_await prompts_->ConfirmAsync(
                Text(u"Auth_VaultHelloRecovery", u"Unlock with existing password"),
                Text(u"Auth_VaultHelloRecoveryTip",
                     u"This vault is still encrypted with its existing password. A successful unlock turns off the old "
                     u"two-step check without changing encryption. You can then switch to system verification in token "
                     u"settings.")))
            co_return result;
        // After the confirmation this method needs the same password prompt as a plain password
        // vault.
        [[fallthrough]];
    case VaultUnlockMethod::Password: {
        auto password = co_await prompts_->RequestPasswordAsync(
            Text(u"Title_InputAuthPassword", u"Please enter the token protection password"), QString(), false);
        if (!password || IsBlank(*password))
            co_return result; // a blank answer is no attempt with an empty password
        result.Password = std::move(password);
        result.Success = true;
        co_return result;
    }
    case VaultUnlockMethod::None:
    default:
        // An unprotected vault has nothing to ask, so no prompt is shown and the password stays
        // unset.
        result.Success = true;
        co_return result;
    }
}

// The full way into a vault: choose the method, run its dialogue, decode every row. Each step that
// fails returns with Success not set. Read errors are shown here, so the caller need not report
// them again; other exceptions pass on to it.
QCoro::Task<OpenedVault> AuthenticatorHelper::ReadAuthorizedVaultAsync(std::vector<Row> rows)
{
    OpenedVault opened;
    const auto [local, hasPassword] = HasEncrypt(rows);
    (void)local;
    VaultUnlockMethod method = VaultUnlockMethod::None;
    try {
        method = GetUnlockMethod(rows, hasPassword);
    } catch (const AuthenticatorReadException& e) {
        prompts_->ShowWarning(ReadErrorText(e.ResultCode()));
        co_return opened;
    }
    auto unlock = co_await RequestVaultUnlockAsync(method);
    // No message is added: a failed verification has already shown its warning, and a dismissed or
    // blank password prompt is the user's own choice.
    if (!unlock.Success)
        co_return opened;
    try {
        // The decoding is the real test of the password. The rows are moved into the call and must
        // not be used afterwards, while value_or copies the password, so it can still be handed to
        // the caller below.
        opened.Entries = co_await repository_->ConvertToListAsync(std::move(rows), unlock.Password.value_or(QString()),
                                                                  unlock.HelloVerified);
    } catch (const AuthenticatorReadException& e) {
        prompts_->ShowWarning(ReadErrorText(e.ResultCode()));
        co_return opened;
    }
    // Done only after the rows were decoded, so a wrong password leaves the setting on and the
    // confirmation comes again next time.
    if (method == VaultUnlockMethod::LegacyPassword && settings_ && settings_->RequireWindowsHello())
        settings_->TurnOffRequireWindowsHello();
    opened.Success = true;
    opened.Password = std::move(unlock.Password);
    opened.HelloVerified = unlock.HelloVerified;
    co_return opened;
}

// Gets the credentials a write needs. A vault with any protection is fully unlocked and decoded to
// prove them; one without protection succeeds at once, with no prompt and no decoding.
QCoro::Task<CurrentPassword> AuthenticatorHelper::GetCurrentPasswordAsync()
{
    auto rows = co_await repository_->GetAllSourceAsync();
    const auto [local, hasPassword] = HasEncrypt(rows);
    // Worked out, like the two flags above, before the rows are moved into
    // ReadAuthorizedVaultAsync; they cannot be read after that.
    const bool hello = std::any_of(rows.begin(), rows.end(), [](const Row& row) {
        return AccountPlatformAuthenticatorRepository::RequiresWindowsHello(row);
    });
    CurrentPassword current;
    if (!local && !hasPassword && !hello) {
        current.Success = true;
        co_return current;
    }
    auto opened = co_await ReadAuthorizedVaultAsync(std::move(rows));
    // Only the password and the flags are wanted here, so the decoded entries are wiped at once,
    // before either return.
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened.Entries);
    if (!opened.Success)
        co_return current;
    current.Password = std::move(opened.Password);
    current.Success = true;
    current.Local = local;
    current.HelloVerified = opened.HelloVerified;
    co_return current;
}

QCoro::Task<bool> AuthenticatorHelper::SaveAuthenticatorAsync(Entry entry, std::optional<CurrentPassword> current)
{
    co_return (co_await SaveAuthenticatorForIdAsync(std::move(entry), std::move(current))).has_value();
}

// Saves one entry through the batch form and returns its id, which for a new entry is the one the
// database assigned. Nothing is returned when the unlock or the write did not succeed.
QCoro::Task<std::optional<std::uint16_t>>
AuthenticatorHelper::SaveAuthenticatorForIdAsync(Entry entry, std::optional<CurrentPassword> current)
{
    // Read before the entry is moved away; afterwards a new entry has its assigned id and could
    // not be told from an update.
    const bool update = entry.Id != 0;
    std::vector<Entry> one;
    one.push_back(std::move(entry));
    const auto saved = co_await SaveAuthenticatorsAsync(std::move(one), std::move(current));
    if (!saved)
        co_return std::nullopt;
    // Only an addition is announced; a successful update shows no message.
    if (!update)
        prompts_->ShowSuccess(Text(u"LocalAuth_SteamAppAddSuccess", u"Token added successfully"));
    if (saved->empty())
        co_return std::nullopt;
    co_return saved->front().Id;
}

// Saves a batch and returns the entries with their ids filled in. Read errors, SQLite errors and
// vault file errors are shown here and become an empty result; other exceptions reach the caller.
QCoro::Task<std::optional<std::vector<AuthenticatorHelper::Entry>>>
AuthenticatorHelper::SaveAuthenticatorsAsync(std::vector<Entry> entries, std::optional<CurrentPassword> current)
{
    // A successful unlock from the caller is used again, so the user is not prompted twice; a
    // missing or failed one starts a new unlock.
    if (!current || !current->Success)
        current = co_await GetCurrentPasswordAsync();
    if (!current->Success)
        co_return std::nullopt;
    // Must be found before the move below, because Id 0 is the only mark of a new entry.
    const bool adds = std::any_of(entries.begin(), entries.end(), [](const Entry& entry) { return entry.Id == 0; });
    std::vector<Entry> saved;
    try {
        // With an open session its keys do the work, and the password is passed along just for
        // rows still in a legacy password form. Without one the keys are derived from the password
        // and the verification flag.
        if (current->Keys) {
            auto task = repository_->InsertOrUpdateAsync(std::move(entries), current->Local, current->Keys,
                                                         current->Password.value_or(QString()));
            saved = co_await std::move(task);
        } else {
            auto task = repository_->InsertOrUpdateAsync(std::move(entries), current->Local,
                                                         current->Password.value_or(QString()), current->HelloVerified);
            saved = co_await std::move(task);
        }
    } catch (const AuthenticatorReadException& e) {
        prompts_->ShowWarning(ReadErrorText(e.ResultCode()));
        co_return std::nullopt;
    } catch (const Veyra::Common::SQLiteException& e) {
        ShowSaveFailure(e);
        co_return std::nullopt;
    } catch (const VaultFileWriteException& e) {
        ShowSaveFailure(e);
        co_return std::nullopt;
    }
    // Called once for the whole batch, after the write has succeeded, and not for a batch of
    // updates alone.
    if (adds && added_)
        added_();
    co_return saved;
}

void AuthenticatorHelper::ShowSaveFailure(const std::exception& failure)
{
    // The write did not go through (the vault's transaction left it as it was): said, never lost
    // in silence.
    const auto connection = repository_->Connection();
    // An invalid connection gives an empty path instead of being asked for one. Failures without a
    // text of their own, such as a busy database, get the general message.
    prompts_->ShowError(
        VaultFileProblemText(failure, connection.IsValid() ? connection.DatabasePath() : QString())
            .value_or(Text(u"Auth_VaultSaveFailed", u"The token could not be saved. No data was changed.")));
}

// Obtains credentials in the same way as SaveAuthenticatorsAsync, then re-seals the one row. A
// read error is shown and gives false; storage failures are not caught here and pass on to the
// caller. True is also returned when the id no longer exists, since the repository then does
// nothing.
QCoro::Task<bool> AuthenticatorHelper::SaveEditAuthNameAsync(Entry entry, QString newName,
                                                             std::optional<CurrentPassword> current)
{
    if (!current || !current->Success)
        current = co_await GetCurrentPasswordAsync();
    if (!current->Success)
        co_return false;
    try {
        if (current->Keys) {
            auto task =
                repository_->RenameAsync(entry.Id, newName, current->Keys, current->Password.value_or(QString()));
            co_await std::move(task);
        } else {
            auto task = repository_->RenameAsync(entry.Id, newName, current->Password.value_or(QString()),
                                                 current->HelloVerified);
            co_await std::move(task);
        }
    } catch (const AuthenticatorReadException& e) {
        prompts_->ShowWarning(ReadErrorText(e.ResultCode()));
        co_return false;
    }
    co_return true;
}

// Asks whether there is room for one more. It counts stored rows without decoding them, so a
// locked vault needs no unlock. The save methods do not call it, so a caller has to ask before
// adding.
QCoro::Task<bool> AuthenticatorHelper::VerifyMaxValueAsync()
{
    const auto rows = co_await repository_->GetAllSourceAsync();
    // Strictly below the limit: one row short of it still allows an addition, while reaching it
    // refuses.
    if (rows.size() < MaximumAuthenticators)
        co_return true;
    prompts_->ShowWarning(Text(u"Info_AuthMaximumQuantity", u"The local token limit has been reached"));
    co_return false;
}

// Passing the server id as well removes other rows that belong to the same cloud token, not just
// the row with this id.
QCoro::Task<int> AuthenticatorHelper::DeleteAuthAsync(const Entry& entry)
{
    co_return co_await repository_->DeleteAsync(entry.Id, entry.ServerId);
}

// Sends the cloud tokens' order, either the new positions or, with restore set, each entry's
// Index. The pointers lead into the caller's entries, which must stay alive and unmoved until the
// task ends, and each of those entries must have a ServerId.
QCoro::Task<void> AuthenticatorHelper::PushOrderAsync(const std::vector<std::pair<const Entry*, std::size_t>>& cloud,
                                                      const QString& answer, bool restore)
{
    // Comes before the test of the cloud service, so a vault with local tokens only can be
    // reordered without one.
    if (cloud.empty())
        co_return;
    std::vector<CloudOrderItem> items;
    // Positions count the whole list, not just the cloud tokens: with one local token followed by
    // cloud tokens A and B, A is sent as 2 and B as 3.
    for (const auto& [entry, position] : cloud)
        items.push_back({QString::fromStdString(entry->Name), *entry->ServerId,
                         restore ? entry->Index : static_cast<std::int32_t>(position + 1)});
    if (!cloud_ || !co_await cloud_->SyncOrderAsync(std::move(items), answer))
        throw InvalidOperationException("Cloud authenticator order could not be synchronized.");
}

// Saves an order in two places that share no transaction. The cloud goes first; if the local write
// then fails, the earlier order is sent back to the cloud. The entries must therefore arrive in
// their new sequence but still carry their old Index values.
QCoro::Task<void> AuthenticatorHelper::SaveOrderAsync(std::vector<Entry> entries, std::optional<QString> answer)
{
    std::vector<std::pair<std::uint16_t, std::int32_t>> pairs;
    std::vector<std::pair<const Entry*, std::size_t>> cloud;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Numbering starts at 1 because GetOrder takes an Index of 0 as unset and uses the row's
        // id instead.
        pairs.emplace_back(entries[i].Id, static_cast<std::int32_t>(i + 1));
        if (entries[i].ServerId)
            cloud.emplace_back(&entries[i], i);
    }
    // Tested before anything is sent or written, so a missing answer changes neither order.
    if (!cloud.empty() && (!answer || answer->isEmpty()))
        throw InvalidOperationException("Cloud authenticator order requires a security answer.");
    const QString secret = answer.value_or(QString());
    try {
        co_await PushOrderAsync(cloud, secret, false);
    } catch (...) {
        // A request can fail after the server has acted on it, so the message does not claim that
        // the cloud is unchanged. The local order has not been touched yet, and the cause is kept
        // inside the new exception.
        throw InvalidOperationException(
            "Cloud order synchronization failed or its outcome is unknown. Synchronize before retrying.",
            std::current_exception());
    }
    // The failure is stored instead of handled in place because co_await is not allowed inside a
    // catch block, and the restore has to be awaited.
    std::exception_ptr localFailure;
    try {
        repository_->UpdateOrder(pairs);
    } catch (...) {
        localFailure = std::current_exception();
    }
    if (!localFailure)
        co_return;
    std::exception_ptr restoreFailure;
    try {
        // This method never changes Index, so the entries still hold the values to go back to.
        // With no cloud tokens the call returns at once.
        co_await PushOrderAsync(cloud, secret, true);
    } catch (...) {
        restoreFailure = std::current_exception();
    }
    // Both failures are kept, as the two orders may now differ. If the restore worked, the local
    // failure is rethrown with its own type.
    if (restoreFailure)
        throw Veyra::Common::AggregateException(
            "Local order was not saved and cloud order could not be restored. Synchronize before retrying.",
            {localFailure, restoreFailure});
    std::rethrow_exception(localFailure);
}

// Returns an answer the cloud has accepted, setting up the question first if there is none.
// Dismissing a prompt ends it with nothing; a wrong or empty answer starts another round, and the
// question is fetched anew each time.
QCoro::Task<std::optional<QString>> AuthenticatorHelper::VerifyIndependentPasswordAsync()
{
    SecurityQuestion question;
    std::optional<QString> asked;
    std::optional<QString> answer;
    bool accepted = false;
    const QString setUpTitle = Text(u"Title_SetSecurityIssues", u"Set up Cloud Password");
    while (true) {
        question = co_await cloud_->GetIndependentPasswordQuestionAsync();
        // No question means first-time setup, except with response code 401, where the answer
        // prompt below is used instead.
        if ((!question.Question || question.Question->isEmpty()) && question.ResponseCode != 401) {
            asked = co_await prompts_->RequestTextAsync(
                setUpTitle, Text(u"SubHeader_FirstSyncSetAuth",
                                 u"For the first synchronization, please set a security question and password for "
                                 u"your cloud token. Please enter the \"Security Question\" first"));
            if (!asked)
                co_return std::nullopt;
            answer = co_await prompts_->RequestTextAsync(
                setUpTitle,
                Text(u"SubHeader_PleaseEnterTheAnswerAgain", u"Please enter the \"Cloud Secret Code Answer\" again"));
            // Setup needs both a question and an answer; if either is missing, nothing is sent to
            // the cloud.
            if (!answer || asked->isEmpty() || answer->isEmpty())
                co_return std::nullopt;
            accepted = co_await cloud_->SetIndependentPasswordAsync(*asked, *answer);
            // The answer just set is returned without a separate check. A refused setup ends the
            // method instead of starting another round.
            if (accepted)
                co_return answer;
            prompts_->ShowError(Text(u"Error_SetSecurityIssuesFailed", u"Failed to set cloud password"));
            co_return std::nullopt;
        }
        answer = co_await prompts_->RequestTextAsync(
            Text(u"Title_PleaseEnterTheAnswer", u"Please enter the current cloud password answer"),
            Text(u"SubHeader_SecurityIssues_", u"Cloud password question: \u300C{0}\u300D")
                .replace(QStringLiteral("{0}"), question.Question.value_or(QString())));
        if (!answer)
            co_return std::nullopt;
        // An empty answer differs from a dismissed prompt: it shows an error and asks again,
        // without spending a request on the cloud's check.
        if (answer->isEmpty()) {
            prompts_->ShowError(Text(u"Error_PleaseEnterAnswer", u"Please enter the answer to the cloud password"));
        } else {
            accepted = co_await cloud_->VerifyIndependentPasswordAsync(*answer);
            if (accepted)
                co_return answer;
            prompts_->ShowError(Text(u"Error_AnswerIncorrect", u"Wrong answer, please try again"));
        }
    }
}

// Nothing is returned for an exception, a response other than 200 or an empty question, so the
// caller cannot tell an unreachable cloud from a password that was never set up.
QCoro::Task<std::optional<QString>> AuthenticatorHelper::GetIndependentPasswordQuestionAsync()
{
    SecurityQuestion question;
    try {
        question = co_await cloud_->GetIndependentPasswordQuestionAsync();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (question.ResponseCode != 200 || !question.Question || question.Question->isEmpty())
        co_return std::nullopt;
    std::optional<QString> text = question.Question;
    co_return text;
}

// False covers both a refusal by the cloud and a call that threw, so it does not prove that the
// old answer is still in force.
QCoro::Task<bool> AuthenticatorHelper::ResetIndependentPasswordAsync(QString answer, QString newQuestion,
                                                                     QString newAnswer)
{
    bool accepted = false;
    try {
        accepted = co_await cloud_->ResetIndependentPasswordAsync(answer, newQuestion, newAnswer);
    } catch (const std::exception&) {
        accepted = false;
    }
    co_return accepted;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
