// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorImportPageViewModel.h"

#include "plugins/authenticator/viewmodels/AuthenticatorImportFormats.h"

#include "plugins/authenticator/core/ShownText.h"
#include "plugins/authenticator/core/VaultExportFile.h"

#include "authenticator-library/Errors.h"
#include "authenticator-library/FreedMemory.h"
#include "authenticator-library/SecretMemory.h"

#include "common/base/system/File.h"
#include "common/base/system/SecretTraces.h"
#include "plugin-api/PluginTexts.h"

#include <QFuture>
#include <QPromise>
#include <QScopeGuard>
#include <QThreadPool>
#include <QVariantMap>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <unordered_set>

namespace Veyra::Zentrix::Plugins::Authenticator {

namespace {

QString Imported(const char16_t* key, const char16_t* english)
{
    return AuthText(u"LocalAuth_Import", u"{0} Import").replace(QStringLiteral("{0}"), AuthText(key, english));
}

// A notice of copies names this many of them, and how many more there are.
constexpr std::size_t ShownCopies = 5;
// A name in a notice is cut at this many characters.
constexpr qsizetype MostShownNameLength = 64;

// Entries of the same secret of the same kind (SameAuthenticator), found by a hash of the two:
// one look-up per entry, however long the list. The key bytes are hashed where they are.
struct SecretIdentity {
    using Entry = Veyra::Zentrix::Models::AuthenticatorDTO;
    std::size_t operator()(const Entry* entry) const noexcept
    {
        if (!entry->Value || !entry->Value->SecretKey)
            return 0;
        const auto& key = *entry->Value->SecretKey;
        const std::size_t bytes =
            std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
        return bytes ^ (static_cast<std::size_t>(entry->Value->Platform()) * 0x9E3779B97F4A7C15ULL);
    }
    bool operator()(const Entry* a, const Entry* b) const { return SameAuthenticator(*a, *b); }
};
using SecretSet = std::unordered_set<const Veyra::Zentrix::Models::AuthenticatorDTO*, SecretIdentity, SecretIdentity>;

// Reads a file's secrets on the thread pool (a long or hostile file leaves the window answering);
// the future holds the result or the failure. The worker's vector registers, through which its
// last copies passed, and the stack its calls left them on are cleared before it waits for its
// next job.
template <class T, class Work>
QFuture<T> ReadOffTheWindow(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
        Veyra::Common::WipeStackBelow();
        Veyra::Common::ClearVectorRegisters();
    });
    return future;
}

} // namespace

AuthenticatorImportPageViewModel::AuthenticatorImportPageViewModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
}

AuthenticatorImportPageViewModel::~AuthenticatorImportPageViewModel()
{
    stop_->store(true);
}

QVariantList AuthenticatorImportPageViewModel::Methods() const
{
    auto method = [](QString kind, QString name, QString description) {
        return QVariantMap{{QStringLiteral("kind"), kind},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("description"), description}};
    };
    return {
        method(QStringLiteral("JoinSteamAuthenticator"),
               Imported(u"LocalAuth_JoinSteamAuthenticator", u"Add Steam Authenticator"),
               AuthText(u"LocalAuth_JoinSteamAuthenticatorDesc",
                        u"Use the same token data import method in Zentra Dadodev as in the official Steam App "
                        u"(recommended ✨)")),
        method(QStringLiteral("SteamLoginImport"), AuthText(u"Auth_SteamLoginImport", u"Steam Login Import"),
               AuthText(u"Steam_UserLoginTip",
                        u"Log in to your Steam account for token import, you need to remove the old token before "
                        u"importing, and this import method will have a 15-day cooldown period for market "
                        u"transactions.\n(Failure to log in successfully without Steam Network Acceleration)")),
        method(QStringLiteral("SteamGuard"), Imported(u"SteamGuard", u"SteamGuard"),
               AuthText(u"LocalAuth_SteamGuardImport", u"Importing a token using Steam Guard's portable data")),
        method(QStringLiteral("Mafile"), Imported(u"Mafile", u"Mafile file"),
               AuthText(u"LocalAuth_SDAImport", u"Import from Steam Desktop Authenticator")),
        method(QStringLiteral("ZentraVoriDevV2"), Imported(u"ZentraVoriDevV2", u"ZentraVoriDev V2 "),
               AuthText(u"LocalAuth_ZentraVoriDevV2Import",
                        u"Import tokens using files exported from the ZentraVoriDev V2 toolkit")),
        method(QStringLiteral("ZentraVoriDevV1"), Imported(u"ZentraVoriDevV1", u"Lumora V1"),
               AuthText(u"LocalAuth_ZentraVoriDevV1Import",
                        u"Import tokens using the file exported from the Lumora V1 toolbox")),
        method(QStringLiteral("VovOzoz"), Imported(u"VovOzoz", u"VovOzoz "),
               AuthText(u"LocalAuth_VovOzozImport", u"Import from VovOzoz")),
        method(QStringLiteral("Google"), Imported(u"Google", u"Google Token"),
               AuthText(u"LocalAuth_GoogleImport",
                        u"Import the token using the key or QR code generated when adding the Google token")),
        method(QStringLiteral("Microsoft"), Imported(u"Microsoft", u"Microsoft Token"),
               AuthText(u"LocalAuth_MicrosoftImport",
                        u"Import the token using the key or QR code generated when adding the Microsoft token")),
        method(QStringLiteral("HOTP"), Imported(u"HOTP", u"HOTP, TOTP Universal Token"),
               AuthText(u"LocalAuth_HOTPImport", u"Generic key import token generated when adding HOTP, TOTP tokens")),
    };
}

void AuthenticatorImportPageViewModel::run(const QString& kind)
{
    if (kind == QStringLiteral("Mafile"))
        ImportFromSdaFileAsync();
    else if (kind == QStringLiteral("ZentraVoriDevV2"))
        ImportFromBackupAsync();
    else if (kind == QStringLiteral("ZentraVoriDevV1"))
        ImportFromLegacyBackupAsync();
    else if (kind == QStringLiteral("VovOzoz"))
        ImportFromOtpAuthFileAsync();
    else if (kind == QStringLiteral("Google"))
        emit manualImportRequested(12);
    else if (kind == QStringLiteral("Microsoft"))
        emit manualImportRequested(5);
    else if (kind == QStringLiteral("HOTP"))
        emit manualImportRequested(13);
    else
        emit steamImportRequested(kind);
}

QCoro::Task<void> AuthenticatorImportPageViewModel::Guarded(std::function<QCoro::Task<void>()> work)
{
    if (importing_)
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    importing_ = true;
    emit IsImportingChanged();
    {
        // Every import passes secrets through buffers it cannot wipe itself (the file's reading,
        // the toolkit's texts, the parsers' tokens): what any thread frees meanwhile is wiped.
        const VovOzoz::FreedMemoryWiped wiping;
        try {
            co_await work();
        } catch (const std::exception& e) {
            if (alive)
                services_.Prompts->ShowError(QString::fromUtf8(e.what()));
        }
    }
    // This thread's last copies of them went through its vector registers.
    Veyra::Common::ClearVectorRegisters();
    if (!alive)
        co_return;
    importing_ = false;
    emit IsImportingChanged();
}

QCoro::Task<std::optional<CurrentPassword>> AuthenticatorImportPageViewModel::CredentialsAsync()
{
    if (services_.Credentials)
        if (auto current = services_.Credentials())
            co_return current;
    auto asked = co_await services_.Helper->GetCurrentPasswordAsync();
    if (!asked.Success)
        co_return std::nullopt;
    co_return asked;
}

QCoro::Task<std::optional<AuthenticatorImportPageViewModel::Picked>>
AuthenticatorImportPageViewModel::PickAsync(QString extension, bool multiple)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    Picked picked;
    picked.Paths = co_await services_.Files->PickFilesAsync(std::move(extension), multiple);
    if (!alive || picked.Paths.empty())
        co_return std::nullopt;
    auto credentials = co_await CredentialsAsync();
    if (!alive || !credentials)
        co_return std::nullopt;
    picked.Credentials = std::move(credentials);
    co_return picked;
}

std::optional<std::string> AuthenticatorImportPageViewModel::ReadFile(const QString& path)
{
    auto read = Veyra::Common::ReadRegularFile(path.toStdString());
    if (!read.Ok()) {
        services_.Prompts->ShowError(QString::fromStdString(read.Error().Message));
        return std::nullopt;
    }
    return std::move(read.Value());
}

QCoro::Task<std::optional<std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>>>
StoreImportedListAsync(AccountPlatformAuthenticatorRepository& repository, AuthenticatorHelper& helper,
                       IVaultPrompts& prompts, std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> entries,
                       CurrentPassword credentials)
{
    using Entries = std::vector<Veyra::Zentrix::Models::AuthenticatorDTO>;
    // Copies within the list first: more distinct tokens than the vault can hold are refused
    // before the vault is opened (the stored ones can only make fewer of them new). The set never
    // holds more than that many, so keys chosen to share a hash cannot make it walk far.
    std::vector<bool> copy(entries.size(), false);
    std::size_t distinct = 0;
    {
        SecretSet seen;
        seen.reserve(std::min(entries.size(), AuthenticatorHelper::MaximumAuthenticators + 1));
        for (std::size_t i = 0; i < entries.size() && distinct <= AuthenticatorHelper::MaximumAuthenticators; ++i) {
            if (seen.insert(&entries[i]).second)
                ++distinct;
            else
                copy[i] = true;
        }
    }
    if (distinct > AuthenticatorHelper::MaximumAuthenticators) {
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(entries);
        prompts.ShowWarning(AuthText(u"Info_AuthMaximumQuantity", u"The local token limit has been reached"));
        co_return std::nullopt;
    }
    const auto rows = co_await repository.GetAllSourceAsync();
    Entries stored;
    if (credentials.Keys) {
        auto task = repository.ConvertToListAsync(rows, credentials.Keys, credentials.Password.value_or(QString()));
        stored = co_await std::move(task);
    } else {
        auto task =
            repository.ConvertToListAsync(rows, credentials.Password.value_or(QString()), credentials.HelloVerified);
        stored = co_await std::move(task);
    }
    {
        SecretSet kept;
        kept.reserve(stored.size());
        for (const auto& entry : stored)
            kept.insert(&entry);
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!copy[i] && kept.contains(&entries[i]))
                copy[i] = true;
    }
    Entries fresh;
    QStringList copies;
    std::size_t copyCount = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!copy[i]) {
            fresh.push_back(std::move(entries[i]));
        } else if (++copyCount <= ShownCopies) {
            copies.push_back(CutWithEllipsis(QString::fromStdString(entries[i].Name), MostShownNameLength));
        }
    }
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(stored);
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(entries);
    if (rows.size() + fresh.size() > AuthenticatorHelper::MaximumAuthenticators) {
        AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(fresh);
        prompts.ShowWarning(AuthText(u"Info_AuthMaximumQuantity", u"The local token limit has been reached"));
        co_return std::nullopt;
    }
    if (copyCount == 1) {
        prompts.ShowWarning(AuthText(u"Auth_ImportDuplicate", u"This token is already in the vault: {0}")
                                .replace(QStringLiteral("{0}"), copies.front()));
    } else if (copyCount > 1) {
        QString named = copies.join(QStringLiteral(", "));
        if (copyCount > ShownCopies)
            named = AuthText(u"Auth_ImportDuplicatesMore_", u"{0} and {1} more")
                        .replace(QStringLiteral("{0}"), named)
                        .replace(QStringLiteral("{1}"), QString::number(copyCount - ShownCopies));
        prompts.ShowWarning(AuthText(u"Auth_ImportDuplicates_", u"Already in the vault, not imported again: {0}")
                                .replace(QStringLiteral("{0}"), named));
    }
    if (fresh.empty())
        co_return Entries();
    co_return co_await helper.SaveAuthenticatorsAsync(std::move(fresh), std::move(credentials));
}

QCoro::Task<std::optional<bool>> StoreImportedAsync(AccountPlatformAuthenticatorRepository& repository,
                                                    AuthenticatorHelper& helper, IVaultPrompts& prompts,
                                                    Veyra::Zentrix::Models::AuthenticatorDTO entry,
                                                    CurrentPassword credentials)
{
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> one;
    one.push_back(std::move(entry));
    const auto stored =
        co_await StoreImportedListAsync(repository, helper, prompts, std::move(one), std::move(credentials));
    if (!stored)
        co_return std::nullopt;
    co_return !stored->empty();
}

QCoro::Task<void> AuthenticatorImportPageViewModel::StoreAllAsync(std::vector<Entry> entries,
                                                                  CurrentPassword credentials)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto stored = co_await StoreImportedListAsync(*services_.Repository, *services_.Helper, *services_.Prompts,
                                                  std::move(entries), std::move(credentials));
    if (!alive || !stored || stored->empty())
        co_return;
    if (stored->size() == 1)
        services_.Prompts->ShowSuccess(
            AuthText(u"ModelContent_ImportSuccessful_", u"{0} imported successfully")
                .replace(QStringLiteral("{0}"),
                         AuthenticatorDisplayName(QString::fromStdString(stored->front().Name))));
    else
        services_.Prompts->ShowSuccess(
            PluginTexts::GetCount(u"Auth_ImportedCount_", stored->size(), u"{0} token imported", u"{0} tokens imported")
                .replace(QStringLiteral("{0}"), QString::number(stored->size())));
    AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(*stored);
}

QCoro::Task<void> AuthenticatorImportPageViewModel::ImportFromSdaFileAsync()
{
    co_await Guarded([this]() -> QCoro::Task<void> {
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        auto picked = co_await PickAsync(QStringLiteral(".maFile"), true);
        if (!picked)
            co_return;
        std::vector<Entry> entries;
        for (const auto& path : picked->Paths) {
            auto text = ReadFile(path);
            if (!text) {
                AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(entries);
                co_return;
            }
            try {
                entries.push_back(ParseMaFile(*text));
            } catch (...) {
                std::fill(text->begin(), text->end(), '\0');
                AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(entries);
                throw;
            }
            std::fill(text->begin(), text->end(), '\0');
        }
        co_await StoreAllAsync(std::move(entries), std::move(*picked->Credentials));
    });
}

QCoro::Task<void> AuthenticatorImportPageViewModel::ImportFromBackupAsync()
{
    co_await Guarded([this]() -> QCoro::Task<void> {
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        auto picked = co_await PickAsync(QStringLiteral(".mpo"), false);
        if (!picked)
            co_return;
        auto& credentials = picked->Credentials;
        auto text = ReadFile(picked->Paths.front());
        if (!text)
            co_return;
        // A file without protection holds every key in the clear: wiped on every way out.
        const auto wipeText = qScopeGuard([&text] { VovOzoz::WipeString(*text); });
        const auto bytes = std::as_bytes(std::span(text->data(), text->size()));
        std::optional<QString> password;
        VaultImportResult result =
            co_await VaultExportFile::ImportAsync(*services_.Repository, QString(), bytes, stop_);
        const auto wipeEntries =
            qScopeGuard([&result] { AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(result.Entries); });
        if (!alive)
            co_return;
        while (result.ResultCode == 903) {
            if (password)
                services_.Prompts->ShowWarning(AuthenticatorHelper::ReadErrorText(903));
            WipeText(password);
            password = co_await services_.Prompts->RequestPasswordAsync(
                AuthText(u"ModelContent_ExportPassword", u"Please enter the password set when this token was exported"),
                QString(), false);
            if (!alive || !password || password->trimmed().isEmpty()) {
                WipeText(password);
                co_return;
            }
            AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(result.Entries);
            result = co_await VaultExportFile::ImportAsync(*services_.Repository, *password, bytes, stop_);
            if (!alive) {
                WipeText(password);
                co_return;
            }
        }
        WipeText(password);
        VovOzoz::WipeString(*text);
        if (result.ResultCode != 200) {
            services_.Prompts->ShowError(AuthenticatorHelper::ReadErrorText(result.ResultCode));
            co_return;
        }
        co_await StoreAllAsync(std::move(result.Entries), std::move(*credentials));
    });
}

QCoro::Task<void> AuthenticatorImportPageViewModel::ImportFromLegacyBackupAsync()
{
    co_await Guarded([this]() -> QCoro::Task<void> {
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        auto picked = co_await PickAsync(QStringLiteral(".dat"), false);
        if (!picked)
            co_return;
        auto& credentials = picked->Credentials;
        auto text = ReadFile(picked->Paths.front());
        if (!text)
            co_return;
        // Read on a worker: a backup of many thousands of tokens leaves the window answering.
        // The text is shared, not handed over: the task would keep a copy of its own.
        auto shared = std::make_shared<std::string>(std::move(*text));
        VovOzoz::WipeString(*text);
        const auto wipeText = qScopeGuard([shared] { VovOzoz::WipeString(*shared); });
        using Read = std::pair<std::optional<LegacyBackup>, std::exception_ptr>;
        auto reading = ReadOffTheWindow<Read>([shared] {
            Read read;
            try {
                read.first = ParseLegacyBackup(*shared);
            } catch (...) {
                read.second = std::current_exception();
            }
            return read;
        });
        auto read = co_await std::move(reading);
        if (!alive) {
            if (read.first)
                AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(read.first->Entries);
            co_return;
        }
        if (read.second)
            std::rethrow_exception(read.second);
        auto backup = std::move(*read.first);
        // Secrets under the older program's password open with it: asked until it opens them or
        // the person gives up, when the open entries alone are imported.
        std::optional<QString> password;
        while (backup.Locked > 0) {
            WipeText(password);
            password = co_await services_.Prompts->RequestPasswordAsync(
                AuthText(u"Auth_ImportLegacyPassword", u"This backup is protected by the older program's password. "
                                                       u"Enter it to import the protected tokens"),
                QString(), false);
            if (!alive)
                co_return;
            if (!password || password->isEmpty())
                break;
            std::string secret = password->toStdString();
            try {
                AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(backup.Entries);
                backup = ParseLegacyBackup(*shared, secret);
            } catch (const VovOzoz::VovOzozBadPasswordException&) {
                services_.Prompts->ShowWarning(AuthenticatorHelper::ReadErrorText(903));
            }
            std::fill(secret.begin(), secret.end(), '\0');
        }
        WipeText(password);
        VovOzoz::WipeString(*shared);
        if (backup.Locked > 0)
            services_.Prompts->ShowWarning(
                PluginTexts::GetCount(u"Auth_ImportLockedSkipped", backup.Locked,
                                      u"{0} token is protected by the older program's password and was not imported",
                                      u"{0} tokens are protected by the older program's password and were not imported")
                    .replace(QStringLiteral("{0}"), QString::number(backup.Locked)));
        if (backup.Skipped > 0)
            services_.Prompts->ShowWarning(
                PluginTexts::GetCount(u"Auth_ImportUnreadableSkipped", backup.Skipped,
                                      u"{0} token cannot be opened on this system (protected by Windows or a "
                                      u"YubiKey, or without a secret) and was not imported",
                                      u"{0} tokens cannot be opened on this system (protected by Windows or a "
                                      u"YubiKey, or without a secret) and were not imported")
                    .replace(QStringLiteral("{0}"), QString::number(backup.Skipped)));
        co_await StoreAllAsync(std::move(backup.Entries), std::move(*credentials));
    });
}

QCoro::Task<void> AuthenticatorImportPageViewModel::ImportFromOtpAuthFileAsync()
{
    co_await Guarded([this]() -> QCoro::Task<void> {
        const Veyra::Common::LifetimeWatch alive = alive_.Watch();
        auto picked = co_await PickAsync(QStringLiteral(".txt"), false);
        if (!picked)
            co_return;
        auto& credentials = picked->Credentials;
        auto text = ReadFile(picked->Paths.front());
        if (!text)
            co_return;
        // Read on a worker: a long or hostile list leaves the window answering. The text is
        // shared, not handed over: the task would keep a copy of its own, freed unwiped.
        auto bytes = std::make_shared<std::string>(std::move(*text));
        VovOzoz::WipeString(*text);
        const auto wipeText = qScopeGuard([bytes] { VovOzoz::WipeString(*bytes); });
        auto reading = ReadOffTheWindow<OtpAuthFile>([bytes] {
            auto file = ParseOtpAuthFile(*bytes);
            VovOzoz::WipeString(*bytes);
            return file;
        });
        auto file = co_await std::move(reading);
        if (!alive) {
            AccountPlatformAuthenticatorRepository::ClearDecodedSecrets(file.Entries);
            co_return;
        }
        if (file.RefusedCount > 0) {
            services_.Prompts->ShowError(AuthText(u"Auth_OtpAuthListRefused_",
                                                  u"Nothing was imported. Correct these lines and import the file "
                                                  u"again: {0}")
                                             .replace(QStringLiteral("{0}"), RefusedLinesText(file)));
            co_return;
        }
        if (file.Entries.empty()) {
            services_.Prompts->ShowWarning(AuthText(u"Auth_OtpAuthListEmpty", u"The file holds no otpauth link."));
            co_return;
        }
        co_await StoreAllAsync(std::move(file.Entries), std::move(*credentials));
    });
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
