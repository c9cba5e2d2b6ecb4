// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the stored app edits in Steam's app-info cache. Steam writes its cache afresh (without
// this program's edits) whenever it updates app data; the watch notices the rewrite of
// "appcache/appinfo.vdf" or of a shard in "appcache/appinfo/", and once Steam is not running
// (checked again at each poll while it runs) writes the stored edits back and reports it. Its own
// write is told apart from Steam's by the files' size and modification time, so it never answers
// itself.
//
// Threads: UI thread; the write runs on a worker thread.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <string>

namespace Veyra::Zentrix::Plugins::GameList {

class SteamCacheWatch final : public QObject
{
    Q_OBJECT

public:
    struct Dependencies {
        std::function<std::string()> SteamDirectory;
        std::function<bool()> IsSteamRunning;
        // Whether any edit is stored (an undone one counts: it restores Steam's values).
        std::function<bool()> HasStoredEdits;
        // Writes every stored edit into the cache (blocking); false when refused or failed.
        std::function<bool()> WriteEdits;
        // After a write that changed the cache.
        std::function<void()> Reapplied;
        // How long a change settles before it is looked at, and the poll while Steam runs.
        std::chrono::milliseconds Settle{1500};
        std::chrono::milliseconds SteamPoll{5000};
    };

    explicit SteamCacheWatch(Dependencies dependencies, QObject* parent = nullptr);

    // Watches the current Steam folder (again, after the folder changed); the cache as it is now
    // counts as seen.
    void Start();
    // The size and modification time of every cache file, as one text (empty: no cache).
    static std::string CacheSignature(const std::string& steamDir);
    // Steam rewrote its cache while it runs, and the stored edits wait for it to end.
    bool IsWaitingForSteam() const { return waiting_; }

signals:
    // A rewrite was seen while Steam runs: the edits wait for it to end.
    void WaitingForSteam();
    // IsWaitingForSteam changed.
    void WaitingChanged();
    // The stored edits were written back after a rewrite.
    void EditsReapplied();
    // A write after a rewrite was refused or failed.
    void ReapplyFailed();

private:
    void Rewatch();
    void OnChanged();
    void SetWaiting(bool waiting);
    QCoro::Task<> CheckAsync();

    Dependencies deps_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QTimer poll_;
    std::string steamDir_;
    std::string seen_;
    bool checking_ = false;
    bool waiting_ = false;
    bool again_ = false;
};

} // namespace Veyra::Zentrix::Plugins::GameList
