// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/local/SteamDownloadWatch.h"

#include "steam-client/local/SteamLocalFiles.h"

#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace Veyra::SteamClient {

bool SteamDownloadWatch::Start(const std::vector<std::string>& steamappsFolders, Changed changed, Deleted deleted)
{
    Stop();
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotify_ < 0 || wake_ < 0) {
        Stop();
        return false;
    }
    for (const std::string& folder : steamappsFolders) {
        const int wd = ::inotify_add_watch(inotify_, folder.c_str(),
                                           IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR | IN_EXCL_UNLINK);
        if (wd >= 0)
            watches_.emplace_back(wd, folder);
    }
    if (watches_.empty()) {
        Stop();
        return false;
    }
    changed_ = std::move(changed);
    deleted_ = std::move(deleted);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SteamDownloadWatch::Stop()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(wake_, &one, sizeof one));
        thread_.join();
    }
    if (inotify_ >= 0)
        ::close(inotify_);
    if (wake_ >= 0)
        ::close(wake_);
    inotify_ = wake_ = -1;
    watches_.clear();
    changed_ = nullptr;
    deleted_ = nullptr;
}

void SteamDownloadWatch::Run()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const std::string name = event.len > 0 ? std::string(buffer + offset + sizeof event) : std::string();
            offset += static_cast<ssize_t>(sizeof event + event.len);
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".acf") != 0)
                continue;
            std::string folder;
            for (const auto& [wd, path] : watches_)
                if (wd == event.wd)
                    folder = path;
            if (folder.empty())
                continue;
            const std::string path = folder + "/" + name;
            try {
                if (event.mask & IN_DELETE) {
                    if (deleted_)
                        deleted_(IdFromAcfFilename(path));
                } else if (auto app = FileToAppInfo(path); app && changed_) {
                    changed_(std::move(*app));
                }
            } catch (...) {
                // A callback's failure is its own; the watch goes on.
            }
        }
    }
}

} // namespace Veyra::SteamClient
