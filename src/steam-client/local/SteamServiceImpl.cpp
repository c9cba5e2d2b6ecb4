// SPDX-License-Identifier: GPL-3.0-or-later
#include "local/SteamServiceImpl.h"

#include "common/Log.h"
#include "formats/AppInfoRewrite.h"
#include "local/SteamInstall.h"

#include <QProcess>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <memory>

namespace Veyra::SteamClient {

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

} // namespace

SteamServiceImpl::SteamServiceImpl(Settings settings) : settings_(std::move(settings)) {}

std::string SteamServiceImpl::SteamDirPath() const
{
    return FindSteamDirectory(Utf8(settings_.SteamProgramPath)).value_or(std::string());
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

void SteamServiceImpl::StartSteam(const std::optional<QString>& arguments)
{
    const std::optional<std::string> program = FindSteamProgram(Utf8(settings_.SteamProgramPath));
    if (!program)
        return;
    const QStringList split = arguments ? QProcess::splitCommand(*arguments) : QStringList();
    SteamClient::StartSteam(*program, split);
}

std::string SteamServiceImpl::EditsPath() const
{
    const QString folder = settings_.AppDataDirectory ? settings_.AppDataDirectory() : QString();
    return (std::filesystem::path(folder.toStdString()) / "steam-app-edits.json").string();
}

SteamAppEdits SteamServiceImpl::GetAppInfoEdits()
{
    std::lock_guard lock(editsLock_);
    try {
        return ReadAppInfoEdits(EditsPath());
    } catch (const std::exception& failure) {
        Common::Log::Error(QStringLiteral("SteamS"), std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Unable to read Steam app edits."));
        return {};
    }
}

void SteamServiceImpl::SaveLocalAppInfoEdits(const SteamAppEdits& edits)
{
    if (edits.empty())
        return;
    std::lock_guard lock(editsLock_);
    SteamAppEdits stored = ReadAppInfoEdits(EditsPath());
    for (const auto& [appId, edit] : edits)
        stored[appId] = edit;
    WriteAppInfoEdits(EditsPath(), stored);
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

} // namespace Veyra::SteamClient
