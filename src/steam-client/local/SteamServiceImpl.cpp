// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/local/SteamServiceImpl.h"

#include "common/core/common/Registry.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ThreadPoolWork.h"
#include "common/core/http/ImageHttpClientService.h"
#include "steam-client/formats/AppInfoRewrite.h"
#include "steam-client/local/SteamInstall.h"

#include <QDir>
#include <QProcess>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

namespace Veyra::SteamClient {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Utf8(const std::function<std::optional<QString>()>& read)
{
    if (!read)
        return std::nullopt;
    const std::optional<QString> value = read();
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    return value->toStdString();
}

std::optional<QByteArray> ReadImageFile(const std::string& path)
{
    auto bytes = Common::ReadRegularFile(
        path, {.MaxSize = static_cast<std::size_t>(Common::ImageHttpClientService::MaxImageBytes)});
    if (!bytes)
        return std::nullopt;
    return QByteArray(bytes.Value().data(), static_cast<qsizetype>(bytes.Value().size()));
}

} // namespace

SteamServiceImpl::SteamServiceImpl(Settings settings)
    : settings_(std::move(settings)), registry_(ReadSteamRegistryPaths())
{
}

std::string SteamServiceImpl::SteamDirPath() const
{
    const std::optional<std::string> configured = Utf8(settings_.SteamProgramPath);
    std::shared_ptr<const SteamDirectoryCache> cache = directoryCache_.load();
    if (!cache || cache->Configured != configured) {
        // Two threads may both compute it; either entry is right.
        cache = std::make_shared<const SteamDirectoryCache>(
            SteamDirectoryCache{configured, ResolveSteamDirectory(configured, registry_)});
        directoryCache_.store(cache);
    }
    return cache->Directory.value_or(std::string());
}

QString SteamServiceImpl::SteamProgramPath() const
{
    return QString::fromStdString(FindSteamProgram(Utf8(settings_.SteamProgramPath)).value_or(std::string()));
}

bool SteamServiceImpl::TryGetRememberUserList(std::vector<Zentrix::Client::SteamRememberedUser>& users)
{
    users.clear();
    std::vector<SteamUser> remembered;
    const bool trusted = SteamClient::TryGetRememberUserList(SteamDirPath(), remembered);
    for (const SteamUser& user : remembered)
        users.push_back(
            {QString::fromStdString(user.AccountName.value_or(std::string())), user.MostRecent, user.AutoLogin});
    return trusted;
}

QString SteamServiceImpl::RememberedUsersFile() const
{
    const std::string steamDir = SteamDirPath();
    return steamDir.empty() ? QString()
                            : QDir(QString::fromStdString(steamDir)).filePath(QStringLiteral("config/loginusers.vdf"));
}

void SteamServiceImpl::UpdateLocalUserData(const std::vector<Zentrix::Client::SteamRememberedUser>& users)
{
    const std::string steamDir = SteamDirPath();
    std::vector<SteamUser> remembered;
    if (!SteamClient::TryGetRememberUserList(steamDir, remembered))
        return;
    std::vector<SteamUser> changed;
    for (SteamUser& user : remembered) {
        const QString name = QString::fromStdString(user.AccountName.value_or(std::string()));
        for (const auto& wanted : users)
            if (wanted.AccountName == name) {
                user.AutoLogin = wanted.AutoLogin;
                user.MostRecent = wanted.MostRecent;
                changed.push_back(user);
                break;
            }
    }
    SteamClient::UpdateLocalUserData(steamDir, changed);
}

QCoro::Task<bool> SteamServiceImpl::TryKillSteamProcess()
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    const std::string steamDir = SteamDirPath();
    promise->start();
    QThreadPool::globalInstance()->start([promise, steamDir] {
        bool done = false;
        try {
            done = KillSteamProcesses(steamDir);
        } catch (const std::exception& failure) {
            Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                               QStringLiteral("KillSteamProcess fail."));
        }
        promise->addResult(done);
        promise->finish();
    });
    co_return co_await future;
}

QCoro::Task<> SteamServiceImpl::SetSteamCurrentUserAsync(QString accountName)
{
    SetSteamCurrentUser(accountName);
    co_return;
}

QCoro::Task<QString> SteamServiceImpl::SwitchCurrentAccountAsync(QString accountName,
                                                                 Zentrix::Client::SteamSignInChoice choice)
{
    const std::string steamDir = SteamDirPath();
    co_return SwitchSteamAccountFiles(steamDir, SteamRegistryFileOf(steamDir), accountName,
                                      SteamSignInFlags{choice.WantsOfflineMode, choice.SkipOfflineModeWarning},
                                      SwitchJournalPath());
}

std::string SteamServiceImpl::SwitchJournalPath() const
{
    const QString folder = settings_.AppDataDirectory ? settings_.AppDataDirectory() : QString();
    if (folder.isEmpty())
        return {};
    return (std::filesystem::path(folder.toStdString()) / "SteamAccountSwitch.json").string();
}

QString SteamServiceImpl::RecoverInterruptedAccountSwitch()
{
    const QString failure =
        RecoverSteamAccountSwitch(SteamDirPath(), SteamRegistryFileOf(SteamDirPath()), SwitchJournalPath());
    if (!failure.isEmpty())
        Common::Log::Error(QStringLiteral("SteamS"), failure);
    return failure;
}

bool SteamServiceImpl::StartSteam(const std::optional<QString>& arguments)
{
    const QStringList split = arguments ? QProcess::splitCommand(*arguments) : QStringList();
    // Steam from Flathub runs in its sandbox: its folder's steam.sh run from outside would be
    // another Steam, without the sandbox's runtime and its home.
    if (IsFlatpakSteamFolder(SteamDirPath())) {
        if (StartFlatpakSteam(split))
            return true;
        Common::Log::Error(QStringLiteral("SteamS"),
                           QStringLiteral("StartSteam: \"flatpak run com.valvesoftware.Steam\" could not be started."));
        return false;
    }
    const std::optional<std::string> program = FindSteamProgram(Utf8(settings_.SteamProgramPath));
    if (!program)
        return true;
    if (SteamClient::StartSteam(*program, split))
        return true;
    Common::Log::Error(QStringLiteral("SteamS"),
                       QStringLiteral("StartSteam: %1 could not be started.").arg(QString::fromStdString(*program)));
    return false;
}

QCoro::Task<AppInfoList> SteamServiceImpl::GetAppInfos(bool raw)
{
    const std::string steamDir = SteamDirPath();
    // (No conditional expression of class type inside a coroutine: gcc 12 destroys its temporary
    // twice.)
    std::map<std::uint32_t, std::string> hidden;
    if (!raw && settings_.HiddenApps)
        hidden = settings_.HiddenApps();
    auto read = [steamDir, hidden, raw] {
        AppInfoList list;
        try {
            list.Read = ReadAppInfos(steamDir, raw, hidden, nullptr,
                                     [&list](SteamApp&& app) { list.Apps.push_back(std::move(app)); });
            if (!list.Read.Complete)
                Common::Log::Error(QStringLiteral("SteamS"),
                                   QStringLiteral("GetAppInfos: %1").arg(QString::fromStdString(list.Read.Error)));
        } catch (const std::exception& failure) {
            Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                               QStringLiteral("GetAppInfos"));
            list.Read.Complete = false;
            list.Read.Error = failure.what();
            list.Read.AppsRead = list.Apps.size();
        }
        return list;
    };
    QFuture<AppInfoList> future = Common::RunOnThreadPool<AppInfoList>(std::move(read));
    co_return co_await future;
}

namespace {

void ReadBatchesOf(const std::string& steamDir, const std::map<std::uint32_t, std::string>& hidden,
                   const SteamServiceImpl::AppInfoBatch& onBatch, const Common::CancellationToken& cancellation)
{
    cancellation.ThrowIfCancellationRequested();
    std::vector<SteamApp> batch;
    batch.reserve(SteamServiceImpl::AppInfoBatchSize);
    const AppInfoReadResult read = ReadAppInfos(steamDir, false, hidden, nullptr, [&](SteamApp&& app) {
        batch.push_back(std::move(app));
        if (batch.size() == SteamServiceImpl::AppInfoBatchSize) {
            cancellation.ThrowIfCancellationRequested();
            onBatch(batch);
            batch.clear();
        }
    });
    cancellation.ThrowIfCancellationRequested();
    if (!read.Complete)
        throw Common::InvalidDataException(read.Error);
    if (!batch.empty())
        onBatch(batch);
    cancellation.ThrowIfCancellationRequested();
}

} // namespace

void SteamServiceImpl::ReadAppInfosInBatches(const AppInfoBatch& onBatch, const Common::CancellationToken& cancellation)
{
    if (!onBatch)
        throw Common::ArgumentNullException("onBatch");
    ReadBatchesOf(SteamDirPath(),
                  settings_.HiddenApps ? settings_.HiddenApps() : std::map<std::uint32_t, std::string>{}, onBatch,
                  cancellation);
}

QCoro::Task<> SteamServiceImpl::ReadAppInfosInBatchesAsync(AppInfoBatch onBatch, Common::CancellationToken cancellation)
{
    if (!onBatch)
        throw Common::ArgumentNullException("onBatch");
    const std::string steamDir = SteamDirPath();
    std::map<std::uint32_t, std::string> hidden;
    if (settings_.HiddenApps)
        hidden = settings_.HiddenApps();
    auto read = [steamDir, hidden, onBatch = std::move(onBatch), cancellation] {
        ReadBatchesOf(steamDir, hidden, onBatch, cancellation);
    };
    QFuture<void> future = Common::RunOnThreadPool<void>(std::move(read));
    co_await future;
}

std::string SteamServiceImpl::AppImageUrl(const SteamApp& app, LibCacheType kind) const
{
    std::string host = settings_.CdnHost ? settings_.CdnHost() : std::string();
    if (host.empty())
        host = DefaultCdnHost;
    switch (kind) {
    case LibCacheType::Header:
        return app.HeaderLogoUrl(host);
    case LibCacheType::Icon:
        return app.IconUrl(host);
    case LibCacheType::Library600x900:
        return app.LibraryGridUrl(host);
    case LibCacheType::LibraryHero:
        return app.LibraryHeroUrl(host);
    case LibCacheType::LibraryHeroBlur:
        return app.LibraryHeroBlurUrl(host);
    case LibCacheType::Logo:
        return app.LibraryLogoUrl(host);
    }
    return {};
}

QCoro::Task<std::optional<QByteArray>> SteamServiceImpl::GetAppImageAsync(SteamApp app, LibCacheType kind,
                                                                          Common::CancellationToken cancellation)
{
    const std::string steamDir = SteamDirPath();
    std::string language;
    if (settings_.SteamLanguage)
        language = settings_.SteamLanguage();
    auto readLocal = [&] {
        std::vector<SteamUser> users;
        SteamClient::TryGetRememberUserList(steamDir, users);
        auto user = std::find_if(users.begin(), users.end(), [](const SteamUser& u) { return u.MostRecent; });
        if (user == users.end())
            user = std::find_if(users.begin(), users.end(), [](const SteamUser& u) { return u.AutoLogin; });
        if (user != users.end())
            if (const auto custom = GetAppCustomImageFilePath(steamDir, app.AppId, *user, kind))
                if (auto bytes = ReadImageFile(*custom))
                    return bytes;
        if (const auto cached = GetAppLibCacheFilePath(steamDir, app.AppId, kind, language))
            return ReadImageFile(*cached);
        return std::optional<QByteArray>();
    };
    QFuture<std::optional<QByteArray>> future =
        Common::RunOnThreadPool<std::optional<QByteArray>>(std::move(readLocal));
    std::optional<QByteArray> local = co_await future;
    if (local)
        co_return local;
    const std::string address = AppImageUrl(app, kind);
    const auto images = Common::Ioc::Get_Nullable<Common::IImageHttpClientService>();
    if (address.empty() || !images)
        co_return std::nullopt;
    co_return co_await images->GetImageMemoryStreamAsync(QString::fromStdString(address), true, true, true,
                                                         Common::HttpHandlerCategory::UserInitiated, cancellation);
}

std::string SteamServiceImpl::EditsPath() const
{
    const QString folder = settings_.AppDataDirectory ? settings_.AppDataDirectory() : QString();
    return (std::filesystem::path(folder.toStdString()) / "steam-app-edits.json").string();
}

SteamAppEdits SteamServiceImpl::ReadEditsSettingAside()
{
    const std::string path = EditsPath();
    try {
        return ReadAppInfoEdits(path);
    } catch (const std::exception& failure) {
        Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to read Steam app edits."));
        // An earlier kept copy holds earlier edits: this one takes the next free name.
        Common::FileResult<std::string> kept = Common::MoveAsideWithoutReplacing(path, ".load");
        if (!kept) {
            // No store yet: the legacy file beside it is what failed; it stays as it is, and the
            // first save makes the store that is read from then on.
            if (kept.Errno() == ENOENT)
                return {};
            throw Common::IOException("The damaged Steam app edits '" + path +
                                      "' could not be kept aside: " + std::strerror(kept.Errno()));
        }
        const std::string aside = kept.Value();
        editsSetAside_ = aside;
        Common::Log::Warn(
            QStringLiteral("SteamS"),
            QStringLiteral("The damaged Steam app edits were kept as %1").arg(QString::fromStdString(aside)));
        return {};
    }
}

void SteamServiceImpl::RemoveEditsStoreLeftovers()
{
    std::lock_guard lock(editsLock_);
    const std::string path = EditsPath();
    std::error_code error;
    std::set<fs::path> stores{fs::path(path)};
    // A store that is a link is replaced where the link ends: its temporaries are there.
    if (const fs::path target = fs::canonical(path, error); !error)
        stores.insert(target);
    std::size_t removed = 0;
    for (const fs::path& store : stores) {
        const std::string prefix = Common::DefaultTemporaryPrefix(store.string());
        error.clear();
        for (fs::directory_iterator it(store.parent_path(), error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // "<prefix>" and the six random letters and digits of an atomic replacement.
            if (name.size() != prefix.size() + 6 || !name.starts_with(prefix) || !it->is_regular_file(error) ||
                it->is_symlink(error))
                continue;
            if (::unlink(it->path().c_str()) == 0)
                ++removed;
        }
    }
    if (removed > 0)
        Common::Log::Info(QStringLiteral("SteamS"),
                          QStringLiteral("Removed %1 temporary files of an unfinished app edits save.").arg(removed));
}

SteamAppEdits SteamServiceImpl::GetAppInfoEdits()
{
    std::lock_guard lock(editsLock_);
    try {
        return ReadEditsSettingAside();
    } catch (const std::exception& failure) {
        Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to read Steam app edits."));
        return {};
    }
}

std::string SteamServiceImpl::EditsSetAsidePath() const
{
    std::lock_guard lock(editsLock_);
    return editsSetAside_;
}

void SteamServiceImpl::SaveLocalAppInfoEdits(const SteamAppEdits& edits)
{
    if (edits.empty())
        return;
    std::lock_guard lock(editsLock_);
    SteamAppEdits stored = ReadEditsSettingAside();
    for (const auto& [appId, edit] : edits)
        stored[appId] = edit;
    WriteAppInfoEdits(EditsPath(), stored);
}

QCoro::Task<> SteamServiceImpl::SaveLocalAppInfoEditsAsync(SteamAppEdits edits)
{
    auto save = [this, edits = std::move(edits)] { SaveLocalAppInfoEdits(edits); };
    QFuture<void> future = Common::RunOnThreadPool<void>(std::move(save));
    co_await future;
}

bool SteamServiceImpl::SaveAppInfosToSteam()
{
    const std::string steamDir = SteamDirPath();
    if (steamDir.empty())
        return false;
    const auto canWrite = [this, &steamDir] { return GetSteamProcessPid(steamDir) == 0 && SteamDirPath() == steamDir; };
    if (!canWrite())
        return false;
    const SteamAppEdits edits = GetAppInfoEdits();
    if (edits.empty())
        return false;
    try {
        if (RewriteAppInfoCache(steamDir, edits, canWrite))
            return true;
        // Nothing was written: true when the cache already carries every edit.
        if (!canWrite())
            return false;
        std::vector<SteamApp> apps;
        const AppInfoReadResult read =
            ReadAppInfos(steamDir, true, {}, nullptr, [&apps](SteamApp&& app) { apps.push_back(std::move(app)); });
        return read.Complete && canWrite() && AreAppEditsAlreadyApplied(edits, apps);
    } catch (const std::exception& failure) {
        Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to update Steam appinfo cache."));
        return false;
    }
}

void SteamServiceImpl::RecoverAppInfoCache()
{
    const std::string steamDir = SteamDirPath();
    if (steamDir.empty())
        return;
    try {
        const AppInfoRecovery recovery = RecoverAppInfoWorkFiles(steamDir, GetSteamProcessPid(steamDir) != 0);
        for (const std::string& restored : recovery.Restored)
            Common::Log::Warn(
                QStringLiteral("SteamS"),
                QStringLiteral("Put back Steam's app cache from its backup: %1").arg(QString::fromStdString(restored)));
        if (recovery.RemovedWorkFiles > 0)
            Common::Log::Info(QStringLiteral("SteamS"),
                              QStringLiteral("Removed %1 work files of an unfinished app cache write.")
                                  .arg(recovery.RemovedWorkFiles));
    } catch (const std::exception& failure) {
        Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to clear an unfinished Steam appinfo write."));
    }
}

} // namespace Veyra::SteamClient
