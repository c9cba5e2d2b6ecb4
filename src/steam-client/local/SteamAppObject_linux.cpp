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

namespace {

// Sends the signal to the child's group when the child leads one of its own (the idle launcher
// makes it so), else to the child alone: never to a group this program did not start.
void SignalTree(QProcess& process, int signal)
{
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid <= 0)
        return;
    if (::getpgid(pid) == pid)
        ::kill(-pid, signal);
    else
        ::kill(pid, signal);
}

} // namespace

void AskProcessTreeToEnd(QProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        SignalTree(process, SIGTERM);
}

void KillProcessTree(QProcess& process, std::chrono::milliseconds grace)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Asked first, so that the child signs out of Steam; killed only when it does not end in time.
    SignalTree(process, SIGTERM);
    if (process.waitForFinished(static_cast<int>(grace.count())))
        return;
    SignalTree(process, SIGKILL);
    process.waitForFinished(-1);
}

} // namespace Veyra::SteamClient
