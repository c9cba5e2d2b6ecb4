// SPDX-License-Identifier: GPL-3.0-or-later
// The watch on the app manifests ("*.acf") of each library's "steamapps" folder while Steam
// downloads: a manifest written, or renamed into place (Steam writes them that way), is read and
// reported as changed; a manifest deleted is reported by its app id. Callbacks run on the watch's
// own thread, one at a time; they must hand UI work to the UI thread themselves. Nothing a
// callback throws escapes it. Start and Stop from one thread.
#pragma once

#include "steam-client/formats/SteamApp.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Veyra::SteamClient {

class SteamDownloadWatch
{
public:
    using Changed = std::function<void(SteamApp&& app)>;
    using Deleted = std::function<void(std::uint32_t appId)>;

    SteamDownloadWatch() = default;
    SteamDownloadWatch(const SteamDownloadWatch&) = delete;
    SteamDownloadWatch& operator=(const SteamDownloadWatch&) = delete;
    ~SteamDownloadWatch() { Stop(); }

    // Watches the folders (a running watch is stopped first). False when no folder could be
    // watched.
    bool Start(const std::vector<std::string>& steamappsFolders, Changed changed, Deleted deleted);
    // Stops the thread and drops the callbacks; returns after the last callback has finished.
    void Stop();
    bool IsRunning() const noexcept { return thread_.joinable(); }

private:
    void Run();

    int inotify_ = -1;
    int wake_ = -1;
    std::vector<std::pair<int, std::string>> watches_;
    Changed changed_;
    Deleted deleted_;
    std::thread thread_;
};

} // namespace Veyra::SteamClient
