// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/ProcessStat.h"

#include "common/base/system/File.h"

#include <charconv>
#include <climits>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace Veyra::Common {

namespace {

// The numeric field `wanted` (counted from 1) of a stat line.
std::optional<std::uint64_t> StatField(std::string_view statLine, int wanted) noexcept
{
    const auto close = statLine.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    // After ") " come field 3 (the state) and the fields that follow, one blank apart.
    std::size_t pos = close + 1;
    for (int field = 3; field < wanted; ++field) {
        pos = statLine.find(' ', pos + 1);
        if (pos == std::string_view::npos)
            return std::nullopt;
    }
    const std::string_view rest = statLine.substr(pos + 1);
    std::uint64_t ticks = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), ticks);
    if (error != std::errc() || end == rest.data())
        return std::nullopt;
    return ticks;
}

} // namespace

std::optional<std::uint64_t> ParseProcessStartTicks(std::string_view statLine) noexcept
{
    return StatField(statLine, 22);
}

std::optional<std::uint64_t> ParseProcessCpuTicks(std::string_view statLine) noexcept
{
    const auto user = StatField(statLine, 14);
    const auto system = StatField(statLine, 15);
    if (!user || !system)
        return std::nullopt;
    return *user + *system;
}

std::optional<std::uint64_t> ParseProcessResidentPages(std::string_view statLine) noexcept
{
    return StatField(statLine, 24);
}

namespace {

// The stat line of a process passed through `parse`; none when it is gone or unreadable.
std::optional<std::uint64_t> ReadStat(std::int64_t processId,
                                      std::optional<std::uint64_t> (*parse)(std::string_view) noexcept)
{
    if (processId <= 0)
        return std::nullopt;
    auto text = ReadRegularFile("/proc/" + std::to_string(processId) + "/stat");
    if (!text)
        return std::nullopt;
    return parse(text.Value());
}

} // namespace

std::optional<std::uint64_t> ReadProcessStartTicks(std::int64_t processId)
{
    return ReadStat(processId, ParseProcessStartTicks);
}

std::optional<std::uint64_t> ReadThreadStartTicks(std::int64_t processId, std::int64_t threadId)
{
    if (processId <= 0 || threadId <= 0)
        return std::nullopt;
    auto text = ReadRegularFile("/proc/" + std::to_string(processId) + "/task/" + std::to_string(threadId) + "/stat");
    if (!text)
        return std::nullopt;
    return ParseProcessStartTicks(text.Value());
}

std::string WithoutDeletedMark(std::string linkText)
{
    constexpr std::string_view deleted = " (deleted)";
    if (linkText.size() > deleted.size() && linkText.ends_with(deleted))
        linkText.resize(linkText.size() - deleted.size());
    return linkText;
}

std::optional<std::string> ReadProcessExecutable(std::int64_t processId)
{
    if (processId <= 0)
        return std::nullopt;
    const std::string link = "/proc/" + std::to_string(processId) + "/exe";
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    return WithoutDeletedMark(std::move(target));
}

std::optional<std::uint64_t> ReadProcessCpuTicks(std::int64_t processId)
{
    return ReadStat(processId, ParseProcessCpuTicks);
}

std::optional<std::uint64_t> ReadProcessResidentBytes(std::int64_t processId)
{
    const auto pages = ReadStat(processId, ParseProcessResidentPages);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (!pages || pageSize <= 0)
        return std::nullopt;
    return *pages * static_cast<std::uint64_t>(pageSize);
}

unsigned UsableProcessorCount() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int usable = CPU_COUNT(&set);
        return usable > 0 ? static_cast<unsigned>(usable) : 1u;
    }
    // A mask wider than cpu_set_t (over 1024 processors): the machine's count is near enough.
    const unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1u;
}

} // namespace Veyra::Common
