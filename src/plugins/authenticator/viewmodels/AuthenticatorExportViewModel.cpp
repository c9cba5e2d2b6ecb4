// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorExportViewModel.h"

#include "plugins/authenticator/core/VaultExportFile.h"

#include "authenticator-library/SteamFiles.h"
#include "common/base/system/File.h"
#include "common/core/common/PropertyValue.h"

#include <QDateTime>
#include <QDir>

#include <cerrno>
#include <cstring>

namespace Veyra::Zentrix::Plugins::Authenticator {

namespace {

// Writes authenticators out to files the person picks: the view model exports the whole vault,
// with optional password or local protection, and two free coroutines export a single entry as
// .maFile or .mpo. An export without protection is confirmed before a destination is asked for,
// and a dismissed file dialog ends it without a message. Write failures are turned into readable
// reasons by one shared helper. The view model can be destroyed while its export waits, so that
// path checks it is still there before touching its members.
QString ExportedTo(const QString& path)
{
    return AuthText(u"ExportedToPath_", u"Exported to Path: {0}").replace(QStringLiteral("{0}"), path);
}

// That a file could not be written, and why: in the person's words where the system's error has
// some, else in the system's.
QString NotWrittenText(const QString& path, int error, const std::string& message)
{
    QString reason;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        reason = AuthText(u"Auth_FileDiskFull", u"the disk is full");
        break;
    case EROFS:
        reason = AuthText(u"Auth_FileReadOnlyDisk", u"the disk is read-only");
        break;
    case EACCES:
    case EPERM:
        reason = AuthText(u"Auth_FileNoPermission", u"this program may not write in that folder");
        break;
    case ENOENT:
    case ENOTDIR:
        reason = AuthText(u"Auth_FileNoFolder", u"the folder does not exist");
        break;
    default:
        // With no error number there is nothing to look up, so the message that came with the
        // failure is shown instead. The system's own text is in the locale's encoding, hence the
        // different conversion.
        reason = error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString::fromStdString(message);
    }
    // The path goes in last: braces in it are never read as a placeholder.
    return AuthText(u"Auth_FileNotWritten__", u"The file {0} could not be written: {1}")
        .replace(QStringLiteral("{1}"), reason)
        .replace(QStringLiteral("{0}"), QDir::toNativeSeparators(path));
}

// The limits here are just words: ExportAsync decides with
// AuthenticatorHelper::IsValidNewPassword, so a change to them has to be made in both places.
QString Guidance()
{
    return AuthText(u"Auth_VaultPasswordGuidance", u"Use 12–256 characters and a password you do not use elsewhere. "
                                                   u"Keep a working backup; the password cannot be recovered.");
}

} // namespace

AuthenticatorExportViewModel::AuthenticatorExportViewModel(ExportServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    // DefaultFileName calls the clock without checking it, so an unset one is filled in here.
    if (!services_.Clock)
        services_.Clock = SystemUnixClock();
}

AuthenticatorExportViewModel::~AuthenticatorExportViewModel()
{
    // Passwords typed but never exported, or kept after a declined confirmation, are still in the
    // fields at this point.
    WipeText(password_);
    WipeText(verify_);
}

// Like the other setters, signals just when the value differs, so a two-way binding that writes
// the same value back does not start another round.
void AuthenticatorExportViewModel::SetHasPasswordProtection(bool value)
{
    if (Veyra::Common::SetProperty(hasPassword_, value)) {
        emit Changed();
    }
}

void AuthenticatorExportViewModel::SetHasLocalProtection(bool value)
{
    if (Veyra::Common::SetProperty(hasLocal_, value)) {
        emit Changed();
    }
}

void AuthenticatorExportViewModel::SetPassword(const QString& value)
{
    if (Veyra::Common::SetProperty(password_, value)) {
        emit Changed();
    }
}

void AuthenticatorExportViewModel::SetVerifyPassword(const QString& value)
{
    if (Veyra::Common::SetProperty(verify_, value)) {
        emit Changed();
    }
}

// Gives local time to the second followed by the milliseconds as seven digits of 100 ns units: 123
// ms becomes 1230000 and 5 ms becomes 0050000. The time has no colons, which some file systems
// refuse, and the caller adds the extension.
QString AuthenticatorExportViewModel::DefaultFileName() const
{
    const auto ms = services_.Clock();
    const auto local = QDateTime::fromMSecsSinceEpoch(ms);
    return QStringLiteral("ZentraVoridev Authenticators ") + local.toString(QStringLiteral("yyyy-MM-dd HHmmss")) +
           QStringLiteral("%1").arg((ms % 1000) * 10000, 7, 10, QLatin1Char('0'));
}

// Shared by the three exports; true means go ahead. The prompts are taken by reference and have to
// outlive the wait.
QCoro::Task<bool> ConfirmUnprotectedExportAsync(IVaultPrompts& prompts)
{
    co_return co_await prompts.ConfirmAsync(
        AuthText(u"ExportAuth", u"Export Token"),
        AuthText(u"Auth_VaultUnprotectedExport", u"This backup has no password or local protection. Anyone who obtains "
                                                 u"it may be able to read the tokens. Export anyway?"));
}

// Checks the form, confirms an unprotected export, empties the password fields, reads the vault,
// asks for the destination and then writes. The password and the local choice are copied first,
// because the properties can change during the waits.
QCoro::Task<void> AuthenticatorExportViewModel::ExportAsync()
{
    // A second call while a dialog is open or the vault is being read does nothing. The checks
    // between here and setting the flag do not wait, so no other call can slip in between.
    if (exporting_)
        co_return;
    // Taken before the first wait and held by the coroutine, so it can still be asked after the
    // view model is gone.
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto& prompts = *services_.Prompts;
    QString password = hasPassword_ ? password_ : QString();
    const bool local = hasLocal_;
    if (hasPassword_) {
        if (!AuthenticatorHelper::IsValidNewPassword(password)) {
            prompts.ShowWarning(Guidance());
            co_return;
        }
        if (verify_ != password) {
            prompts.ShowWarning(
                AuthText(u"LocalAuth_ProtectionAuth_PasswordErrorTip", u"Please enter the correct password"));
            co_return;
        }
    }
    exporting_ = true;
    emit Changed();
    // Ends the busy state on the paths that return after it was set. It checks for the view model
    // itself, so callers may use it straight after a wait.
    auto finish = [this, &alive] {
        if (!alive)
            return;
        exporting_ = false;
        emit Changed();
    };
    if (!hasPassword_ && !local && !co_await ConfirmUnprotectedExportAsync(prompts)) {
        finish();
        co_return;
    }
    if (!alive)
        co_return;
    // The export goes on with its own copy from here. A declined confirmation has left the fields
    // as typed, but a later failure means typing the password again.
    WipeText(verify_);
    WipeText(password_);
    emit Changed();
    try {
        auto rows = co_await services_.Repository->GetAllSourceAsync();
        auto opened = co_await services_.Helper->ReadAuthorizedVaultAsync(std::move(rows));
        // The password that came with the opened vault plays no part in the export; the file is
        // protected with the one from the form.
        WipeText(opened.Password);
        if (!alive) {
            AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened.Entries);
            co_return;
        }
        // A vault that was not opened and one with no entries end alike: no destination is asked
        // for and no message is shown here.
        if (!opened.Success || opened.Entries.empty()) {
            AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened.Entries);
            WipeText(password);
            finish();
            co_return;
        }
        // The suggested name is built before the wait starts, while the view model certainly
        // exists.
        const auto path = co_await services_.Files->PickSaveFileAsync(
            AuthText(u"ExportAuth", u"Export Token"), DefaultFileName() + QStringLiteral(".mpo"),
            QStringLiteral("Backup Files"), QStringLiteral("*.mpo"));
        if (!alive) {
            AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened.Entries);
            co_return;
        }
        if (path) {
            // A failed write is caught apart from the outer handler, whose text speaks of tokens
            // that could not be read. A dismissed dialog skips this block but still reaches the
            // clearing below.
            std::optional<QString> notWritten;
            try {
                VaultExportFile::Export(*services_.Repository, path->toStdString(), local, password, opened.Entries);
            } catch (const VaultFileWriteException& e) {
                notWritten = NotWrittenText(*path, e.Errno(), e.what());
            }
            if (notWritten)
                prompts.ShowError(*notWritten);
            else
                prompts.ShowSuccess(ExportedTo(*path));
        }
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(opened.Entries);
    } catch (const std::exception&) {
        // The failure may arrive after the view model is gone, and then it is not reported.
        if (alive)
            prompts.ShowError(AuthText(u"LocalAuth_ExportAuth_Error", u"Failed to export data. Error code: {0}")
                                  .replace(QStringLiteral("{0}"),
                                           AuthText(u"Auth_VaultReadFailed", u"Could not read all tokens. No data was "
                                                                             u"changed. Check your data or use a "
                                                                             u"working backup.")));
    }
    WipeText(password);
    finish();
}

// Takes the services and the entry by value, so both live in the coroutine through its waits; the
// Steam pointer below points into that entry. Checks that the entry can be written come first, so
// nobody is asked to authorise an export that cannot happen.
QCoro::Task<void> ExportMaFileAsync(ExportServices services, Veyra::Zentrix::Models::AuthenticatorDTO entry,
                                    std::function<QCoro::Task<bool>()> authorize)
{
    auto& prompts = *services.Prompts;
    // Gives null for an entry of another kind as well as for one with no value.
    auto* steam = dynamic_cast<VovOzoz::SteamAuthenticator*>(entry.Value.get());
    if (!steam) {
        prompts.ShowWarning(AuthText(u"Auth_OnlyMafileFormat", u"Steam tokens only support Mafile format."));
        co_return;
    }
    // An entry without its Steam data or secret key ends here without a message.
    if (!steam->SteamData || steam->SteamData->empty() || !steam->SecretKey)
        co_return;
    if (!co_await authorize())
        co_return;
    if (!co_await ConfirmUnprotectedExportAsync(prompts))
        co_return;
    // With no account name the suggested file name is just ".maFile".
    const auto account = steam->AccountName().value_or(std::string());
    const auto path = co_await services.Files->PickSaveFileAsync(
        QStringLiteral("Zentra Dadodev"), QString::fromStdString(account) + QStringLiteral(".maFile"),
        QStringLiteral("maFile Files"), QStringLiteral("*.maFile"));
    if (!path)
        co_return;
    auto json = Veyra::Zentrix::Models::MaFileFromSteamAuthenticator(*steam);
    Veyra::Common::AtomicReplaceOptions options;
    // Read and write for the owner alone, since the file holds the secrets in plain text.
    options.Mode = 0600;
    const auto written = Veyra::Common::ReplaceFileAtomically(path->toStdString(), json, options);
    // Overwrites the text before the result is looked at, so it is cleared whether or not the
    // write succeeded.
    std::fill(json.begin(), json.end(), '\0');
    if (!written.Ok()) {
        prompts.ShowError(NotWrittenText(*path, written.Error().Errno, written.Error().Message));
        co_return;
    }
    prompts.ShowSuccess(ExportedTo(*path));
}

// Writes one entry in the same format as the whole vault, but with neither password nor local
// protection, so the confirmation is asked for every time and not just in some cases as in
// ExportAsync.
QCoro::Task<void> ExportSingleAsync(ExportServices services, Veyra::Zentrix::Models::AuthenticatorDTO entry,
                                    std::function<QCoro::Task<bool>()> authorize)
{
    auto& prompts = *services.Prompts;
    if (!co_await authorize())
        co_return;
    if (!co_await ConfirmUnprotectedExportAsync(prompts))
        co_return;
    const auto path = co_await services.Files->PickSaveFileAsync(
        AuthText(u"ExportAuth", u"Export Token"), QString::fromStdString(entry.Name) + QStringLiteral(".mpo"),
        QStringLiteral("Backup Files"), QStringLiteral("*.mpo"));
    if (!path)
        co_return;
    try {
        VaultExportFile::Export(*services.Repository, path->toStdString(), false, QString(), {entry});
    } catch (const VaultFileWriteException& e) {
        // A write failure is explained through its error number; other exceptions below show their
        // own text.
        prompts.ShowError(NotWrittenText(*path, e.Errno(), e.what()));
        co_return;
    } catch (const std::exception& e) {
        prompts.ShowError(QString::fromUtf8(e.what()));
        co_return;
    }
    prompts.ShowSuccess(ExportedTo(*path));
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
