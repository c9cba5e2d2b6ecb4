// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/PlatformProcesses.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace fs = std::filesystem;

namespace {

// Selects a launcher's processes from /proc by where their executable lies and what it is called,
// and ends processes in two rounds, a request and then a kill. The search only returns process
// ids; ending them turns each id into a process descriptor, and both the signals and the waiting
// go through that descriptor. No state is kept between calls, and the calling thread blocks while
// it waits.
std::string CanonicalOrSelf(const std::string& path)
{
    std::error_code ec;
    auto canonical = fs::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

bool IsInside(const std::string& path, const std::string& folder)
{
    // Needs a slash right after the folder and at least one character more, so
    // "/games/Launcher2/a.exe" is not inside "/games/Launcher", nor is the folder inside itself.
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

bool NameMatches(const std::string& path, const std::vector<std::string>& names)
{
    std::string_view file(path);
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    // "Launcher.EXE" is compared as "Launcher". The names in the list are not shortened, so one
    // written "Launcher.exe" does not match that file.
    if (file.size() > 4 && Veyra::Common::Ascii::EqualsIgnoreCase(file.substr(file.size() - 4), ".exe")) {
        file.remove_suffix(4);
    }
    for (const auto& name : names) {
        if (Veyra::Common::Ascii::EqualsIgnoreCase(file, name)) {
            return true;
        }
    }
    return false;
}

// The executable paths a process shows: the kernel's link, and its first argument when that is a
// Windows path (a program run by Wine).
std::vector<std::string> ExecutablePaths(const std::string& procEntry, const PathContext& paths)
{
    std::vector<std::string> found;
    std::error_code ec;
    const auto exe = fs::read_symlink(procEntry + "/exe", ec);
    if (!ec) {
        found.push_back(exe.string());
    }
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = 1 << 20;
    // /proc files report size 0 but read fine; a read failure (gone, other user) gives nothing.
    if (auto cmdline = Veyra::Common::ReadRegularFile(procEntry + "/cmdline", options)) {
        // The arguments in cmdline are separated by zero bytes, so building the string from
        // c_str() keeps just the first one. A drive letter with a colon marks it as a Windows
        // path, which can be mapped only when a prefix is known.
        const std::string first(cmdline.Value().c_str());
        if (first.size() > 2 && first[1] == ':' && paths.Prefix) {
            found.push_back(CanonicalOrSelf(ExpandPlatformPath(first, paths)));
        }
    }
    return found;
}

// Gives a descriptor bound to this one process, which poll reports as readable once the process
// has ended. On failure it is -1 with errno set, ESRCH when there is no such process. The caller
// closes it.
int PidFdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// Waits until every descriptor reports its process's exit or the time is up; answers which did.
std::vector<bool> AwaitExit(const std::vector<int>& fds, std::chrono::milliseconds timeout)
{
    std::vector<bool> exited(fds.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<std::size_t> index;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // Processes that have ended leave the set: their descriptors stay readable and would
            // make every later poll return at once.
            if (!exited[i] && fds[i] >= 0) {
                waiting.push_back({fds[i], POLLIN, 0});
                index.push_back(i);
            }
        }
        if (waiting.empty()) {
            return exited;
        }
        // Worked out anew in each round from the fixed deadline, so several exits one after
        // another do not lengthen the whole wait.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return exited;
        }
        const int ready = ::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()));
        // A signal that interrupts poll leaves revents at 0, so the loop goes round and waits for
        // the time left. Other errors end the wait with the exits seen so far.
        if (ready < 0 && errno != EINTR) {
            return exited;
        }
        for (std::size_t k = 0; k < waiting.size(); ++k) {
            if (waiting[k].revents != 0) {
                exited[index[k]] = true;
            }
        }
    }
}

} // namespace

std::vector<pid_t> FindLauncherProcesses(const std::string& launcherFolder, const std::vector<std::string>& names,
                                         const PathContext& paths)
{
    std::vector<pid_t> pids;
    if (launcherFolder.empty() || names.empty()) {
        return pids;
    }
    // The kernel's link names the resolved file, so a launcher folder reached through a symbolic
    // link must be resolved too before the two are compared.
    const auto folder = CanonicalOrSelf(launcherFolder);
    const auto self = ::getpid();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto pid = static_cast<pid_t>(std::stol(name));
        struct stat info {
        };
        // A failed stat also covers a process that ended after the listing was read.
        if (pid == self || ::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) {
            continue;
        }
        for (const auto& path : ExecutablePaths(entry.path().string(), paths)) {
            if (IsInside(path, folder) && NameMatches(path, names)) {
                pids.push_back(pid);
                // Both paths of a process may match; its id is added once.
                break;
            }
        }
    }
    return pids;
}

EndReport EndProcesses(const std::vector<pid_t>& pids, std::chrono::milliseconds timeout)
{
    EndReport report;
    std::vector<int> fds;
    std::vector<pid_t> tracked;
    for (const auto pid : pids) {
        const int fd = PidFdOpen(pid);
        if (fd < 0) {
            if (errno == ESRCH) {
                report.Ended.push_back(pid); // already gone
            } else {
                report.StillAlive.push_back(pid);
            }
            continue;
        }
        // Signals go through the descriptor, so a reused process id is never hit.
        if (::syscall(SYS_pidfd_send_signal, fd, SIGTERM, nullptr, 0) != 0 && errno != ESRCH) {
            ::close(fd);
            report.StillAlive.push_back(pid);
            continue;
        }
        fds.push_back(fd);
        tracked.push_back(pid);
    }
    // Every process has been asked before this shared wait, so with a time-out of 5000 ms two
    // stubborn processes take about 5 seconds here, not 10.
    const auto first = AwaitExit(fds, timeout);
    std::vector<int> stubborn;
    std::vector<pid_t> stubbornPids;
    // The index i means the same process in fds, tracked and first. Processes already reported
    // above are in none of them.
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (first[i]) {
            report.Ended.push_back(tracked[i]);
            ::close(fds[i]);
        } else {
            ::syscall(SYS_pidfd_send_signal, fds[i], SIGKILL, nullptr, 0);
            stubborn.push_back(fds[i]);
            stubbornPids.push_back(tracked[i]);
        }
    }
    // The result of sending SIGKILL is not looked at; this wait decides between Killed and
    // StillAlive.
    const auto second = AwaitExit(stubborn, timeout);
    for (std::size_t i = 0; i < stubborn.size(); ++i) {
        (second[i] ? report.Killed : report.StillAlive).push_back(stubbornPids[i]);
        ::close(stubborn[i]);
    }
    return report;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
