// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/SteamCacheWatch.h"

#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"
#include "common/core/common/ThreadPoolWork.h"

#include <QFuture>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

namespace fs = std::filesystem;

namespace {

// The main file comes first whether or not it exists, so callers test each path themselves. An
// empty Steam folder gives an empty list.
std::vector<std::string> CacheFiles(const std::string& steamDir)
{
    std::vector<std::string> files;
    if (steamDir.empty())
        return files;
    const fs::path cache = fs::path(steamDir) / "appcache";
    files.push_back((cache / "appinfo.vdf").string());
    std::error_code error;
    // With the error code, a missing shard folder just ends the loop without an exception.
    for (fs::directory_iterator it(cache / "appinfo", error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".vdf")
            files.push_back(it->path().string());
    // Directory order is unspecified; sorting keeps the signature equal while the files are
    // unchanged. The first entry is always there, so begin() + 1 is valid.
    std::sort(files.begin() + 1, files.end());
    return files;
}

} // namespace

SteamCacheWatch::SteamCacheWatch(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    // Each start() on a running timer begins the interval anew, so a burst of file events ends in
    // a single check.
    settle_.setSingleShot(true);
    settle_.setInterval(deps_.Settle);
    poll_.setSingleShot(true);
    poll_.setInterval(deps_.SteamPoll);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SteamCacheWatch::OnChanged);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SteamCacheWatch::OnChanged);
    const auto check = [this] { Common::TaskExtensions::ForgetAndDispose(CheckAsync()); };
    connect(&settle_, &QTimer::timeout, this, check);
    connect(&poll_, &QTimer::timeout, this, check);
}

std::string SteamCacheWatch::CacheSignature(const std::string& steamDir)
{
    std::string signature;
    for (const std::string& file : CacheFiles(steamDir)) {
        struct stat info = {};
        // Skipping absent files makes the signature empty when there is no cache at all, which
        // CheckAsync takes as nothing to do.
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The inode number changes when a new file is renamed over the old one, even if size and
        // time happen to match.
        signature += file + ':' + std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
                     std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ino) + ';';
    }
    return signature;
}

void SteamCacheWatch::Start()
{
    steamDir_ = deps_.SteamDirectory ? deps_.SteamDirectory() : std::string();
    seen_ = CacheSignature(steamDir_);
    // OnChanged ignores events while a poll is pending, so one left from before would hold back
    // the first change.
    poll_.stop();
    SetWaiting(false);
    Rewatch();
}

void SteamCacheWatch::Rewatch()
{
    // QFileSystemWatcher warns when it is given an empty list, hence the tests here and before
    // addPaths.
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (steamDir_.empty())
        return;
    // Steam replaces the files (a new file renamed over the old): the folders see that, the
    // files see writes in place.
    const fs::path cache = fs::path(steamDir_) / "appcache";
    QStringList paths;
    for (const fs::path& folder : {cache, cache / "appinfo"})
        if (fs::is_directory(folder))
            paths.append(QString::fromStdString(folder.string()));
    for (const std::string& file : CacheFiles(steamDir_))
        if (fs::is_regular_file(file))
            paths.append(QString::fromStdString(file));
    if (!paths.isEmpty())
        watcher_.addPaths(paths);
}

void SteamCacheWatch::SetWaiting(bool waiting)
{
    if (Veyra::Common::SetProperty(waiting_, waiting)) {
        emit WaitingChanged();
    }
}

void SteamCacheWatch::OnChanged()
{
    // A pending poll will compare the signatures anyway.
    if (!poll_.isActive())
        settle_.start();
}

QCoro::Task<> SteamCacheWatch::CheckAsync()
{
    // The event loop runs while the write is awaited, so a timer can bring a second check in here.
    // It is only noted, and the first check starts the settle timer again at its end.
    if (checking_) {
        again_ = true;
        co_return;
    }
    Rewatch(); // a replaced file is a new file to watch
    const std::string now = CacheSignature(steamDir_);
    if (now == seen_ || now.empty())
        co_return;
    // With no edits to put back, the rewritten cache simply becomes the known state.
    if (!deps_.HasStoredEdits || !deps_.HasStoredEdits()) {
        seen_ = now;
        SetWaiting(false);
        co_return;
    }
    // seen_ keeps the old signature here, so the next poll still finds the difference and comes
    // back to this point.
    if (deps_.IsSteamRunning && deps_.IsSteamRunning()) {
        SetWaiting(true);
        emit WaitingForSteam();
        poll_.start();
        co_return;
    }
    checking_ = true;
    // The watch may be destroyed during the write. The worker therefore gets a copy of the
    // callback and never touches this object, and self is tested before any member is used again.
    QPointer<SteamCacheWatch> self(this);
    auto write = deps_.WriteEdits;
    QFuture<bool> future = Common::RunOnThreadPool<bool>([write] { return write && write(); });
    const bool written = co_await future;
    if (!self)
        co_return;
    checking_ = false;
    // Taken after the write, so that the file events it causes find nothing new.
    const std::string after = CacheSignature(steamDir_);
    Rewatch();
    if (!written) {
        // Steam may have started meanwhile: try again once it ended.
        if (deps_.IsSteamRunning && deps_.IsSteamRunning())
            poll_.start();
        else {
            // A failed write is not repeated for the same cache; the next change to the files
            // leads to a new attempt.
            seen_ = after;
            SetWaiting(false);
            emit ReapplyFailed();
        }
    } else {
        seen_ = after;
        SetWaiting(false);
        if (after != now) {
            if (deps_.Reapplied)
                deps_.Reapplied();
            emit EditsReapplied();
        }
    }
    if (again_) {
        again_ = false;
        settle_.start();
    }
}

} // namespace Veyra::Zentrix::Plugins::GameList
