// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/local/SteamAppObject.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::SteamClient {

namespace fs = std::filesystem;

std::optional<std::string> MountPointOf(const std::string& path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    fs::path current = fs::path(path).lexically_normal();
    struct stat info {
    };
    while (::stat(current.c_str(), &info) != 0) {
        if (current == current.root_path())
            return current.string();
        current = current.parent_path();
    }
    while (current != current.root_path()) {
        struct stat parent {
        };
        if (::stat(current.parent_path().c_str(), &parent) != 0 || parent.st_dev != info.st_dev)
            break;
        current = current.parent_path();
    }
    return current.string();
}

void KillProcessTree(QProcess& process)
{
    const auto pid = static_cast<pid_t>(process.processId());
    // The group exists only when the child leads one of its own (the idle launcher makes it so);
    // never a group this program did not start.
    if (pid > 0 && ::getpgid(pid) == pid)
        ::kill(-pid, SIGKILL);
    else
        process.kill();
    process.waitForFinished(-1);
}

} // namespace Veyra::SteamClient
