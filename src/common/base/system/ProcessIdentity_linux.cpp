// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/ProcessIdentity.h"

#include "common/base/system/ProcessStat.h"
#include "common/base/system/RunningProgram.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Veyra::Common {

namespace {

// The state letter of a stat line (field 3, after the parenthesised name); 0 when malformed.
char StatState(std::string_view line) noexcept
{
    const auto close = line.rfind(')');
    return close == std::string_view::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

} // namespace

std::optional<ProcessIdentity> IdentifyProcess(std::int64_t processId)
{
    if (processId <= 0)
        return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(processId);
    struct stat status = {};
    if (::stat(folder.c_str(), &status) != 0 || status.st_uid != ::geteuid())
        return std::nullopt;
    const auto line = ReadRegularFile(folder + "/stat", {.MaxSize = 4096});
    if (!line)
        return std::nullopt;
    const char state = StatState(line.Value());
    const auto start = ParseProcessStartTicks(line.Value());
    if (!start || state == '\0' || state == 'Z' || state == 'X')
        return std::nullopt;
    // The program it runs, also where it was started through the dynamic loader.
    std::string executable = WithoutDeletedMark(ProgramOfProcess(static_cast<long>(processId)));
    if (executable.empty())
        return std::nullopt;
    return ProcessIdentity{processId, *start, std::move(executable)};
}

namespace {

// Whether one of the process's descriptors is open on the file (device and inode as stat gives
// them) and holds an flock(2) write lock on it.
bool HoldsFlockOn(std::int64_t processId, dev_t device, ino_t inode)
{
    const std::string folder = "/proc/" + std::to_string(processId);
    std::unique_ptr<DIR, int (*)(DIR*)> descriptors(::opendir((folder + "/fd").c_str()), &::closedir);
    if (!descriptors)
        return false;
    while (const dirent* entry = ::readdir(descriptors.get())) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat status = {};
        if (::stat((folder + "/fd/" + entry->d_name).c_str(), &status) != 0 || status.st_dev != device ||
            status.st_ino != inode)
            continue;
        const auto info = ReadRegularFile(folder + "/fdinfo/" + entry->d_name, {.MaxSize = 64 * 1024});
        if (!info)
            continue;
        std::string_view rest = info.Value();
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.starts_with("lock:") && line.find("FLOCK") != std::string_view::npos &&
                line.find("WRITE") != std::string_view::npos && line.find("->") == std::string_view::npos)
                return true;
        }
    }
    return false;
}

// The blank-separated fields of a line.
std::vector<std::string_view> BlankFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const auto end = line.find_first_of(" \t", start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

template <class Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> FindFlockHolder(const std::string& path)
{
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (opened < 0)
        return std::nullopt;
    const FileDescriptor file(opened);
    struct stat status = {};
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return std::nullopt;
    const auto locks = ReadRegularFile("/proc/locks", {.MaxSize = 16 * 1024 * 1024});
    if (!locks)
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF"; waiters read "1: -> FLOCK …".
    // The device is the file system's own, which stat may give otherwise (an overlay): the inode
    // picks the line, the holder's descriptors confirm the file.
    std::string_view rest = locks.Value();
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const auto fields = BlankFields(line);
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[3] != "WRITE")
            continue;
        const auto colon = fields[5].rfind(':');
        const auto inode =
            colon == std::string_view::npos ? std::nullopt : ParseNumber<std::uint64_t>(fields[5].substr(colon + 1));
        const auto holder = ParseNumber<std::int64_t>(fields[4]);
        if (!inode || *inode != static_cast<std::uint64_t>(status.st_ino) || !holder || *holder <= 0)
            continue;
        if (HoldsFlockOn(*holder, status.st_dev, status.st_ino))
            return holder;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> ReadProcessArguments(std::int64_t processId)
{
    if (processId <= 0)
        return std::nullopt;
    const auto text = ReadRegularFile("/proc/" + std::to_string(processId) + "/cmdline", {.MaxSize = 1024 * 1024});
    if (!text)
        return std::nullopt;
    std::vector<std::string> arguments;
    std::string_view rest = text.Value();
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return arguments;
}

std::optional<std::int64_t> ReadParentProcessId(std::int64_t processId)
{
    if (processId <= 0)
        return std::nullopt;
    const auto line = ReadRegularFile("/proc/" + std::to_string(processId) + "/stat", {.MaxSize = 4096});
    if (!line)
        return std::nullopt;
    const std::string_view text = line.Value();
    const auto close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    const auto fields = BlankFields(text.substr(close + 1));
    if (fields.size() < 2)
        return std::nullopt;
    return ParseNumber<std::int64_t>(fields[1]);
}

std::string ReadBootId()
{
    const auto text = ReadRegularFile("/proc/sys/kernel/random/boot_id", {.MaxSize = 256});
    if (!text)
        return {};
    std::string id = text.Value();
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

ProcessHandle ProcessHandle::OpenRecorded(const ProcessIdentity& recorded)
{
    if (recorded.ProcessId <= 0 || recorded.StartTicks == 0 || recorded.Executable.empty())
        return {};
    FileDescriptor fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(recorded.ProcessId), 0)));
    if (!fd)
        return {};
    // Checked with the handle open: while it is, the id cannot pass to another process.
    const auto now = IdentifyProcess(recorded.ProcessId);
    if (!now || *now != recorded)
        return {};
    return ProcessHandle(std::move(fd));
}

ProcessHandle ProcessHandle::OpenStarted(std::int64_t processId, std::uint64_t startTicks)
{
    if (processId <= 0 || startTicks == 0)
        return {};
    FileDescriptor fd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0)));
    if (!fd)
        return {};
    const auto now = IdentifyProcess(processId);
    if (!now || now->StartTicks != startTicks)
        return {};
    return ProcessHandle(std::move(fd));
}

ProcessHandle ProcessHandle::OpenForWaiting(std::int64_t processId)
{
    if (processId <= 0)
        return {};
    return ProcessHandle(FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0))));
}

bool ProcessHandle::Signal(int signal) const noexcept
{
    return fd_ && ::syscall(SYS_pidfd_send_signal, fd_.Get(), signal, nullptr, 0) == 0;
}

bool ProcessHandle::HasEnded() const noexcept
{
    return WaitForEnd(std::chrono::milliseconds(0));
}

bool ProcessHandle::WaitForEnd(std::chrono::milliseconds timeout) const noexcept
{
    if (!fd_)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd entry{fd_.Get(), POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int result = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

bool ProcessHandle::End(std::chrono::milliseconds grace, std::chrono::milliseconds afterKill) const
{
    if (!fd_ || HasEnded())
        return true;
    Signal(SIGTERM);
    if (WaitForEnd(grace))
        return true;
    Signal(SIGKILL);
    return WaitForEnd(afterKill);
}

} // namespace Veyra::Common
