// SPDX-License-Identifier: GPL-3.0-or-later
// The start time of a process from /proc/<pid>/stat (field 22, clock ticks since boot): with the
// pid it tells a process from a younger one that reuses its id; the same of one of its threads.
// Also its processor time and the memory it holds, the program file it runs, and the processors
// the calling thread may run on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Common {

// Field 22 of a stat line. The command name (field 2) is in parentheses and may itself hold
// blanks and parentheses, so the fields are counted from the last ')'. None for a short or
// malformed line.
std::optional<std::uint64_t> ParseProcessStartTicks(std::string_view statLine) noexcept;

// The start time of the process, or none when it is gone or its stat cannot be read.
std::optional<std::uint64_t> ReadProcessStartTicks(std::int64_t processId);

// The start time of the thread `threadId` of the process, or none when the process has no such
// thread (it ended, or the number belongs to another process's thread).
std::optional<std::uint64_t> ReadThreadStartTicks(std::int64_t processId, std::int64_t threadId);

// The program file a process runs (/proc/<pid>/exe), or none when it is gone or may not be read.
// A file replaced or removed while the program runs (a package upgrade, a self-updating
// launcher) reads "<path> (deleted)" there: the path is given without that mark.
std::optional<std::string> ReadProcessExecutable(std::int64_t processId);
// A /proc/<pid>/exe link's text without the kernel's " (deleted)" mark.
std::string WithoutDeletedMark(std::string linkText);

// Fields 14 and 15 of a stat line added up: the clock ticks the process ran in user and in kernel
// mode. None for a short or malformed line.
std::optional<std::uint64_t> ParseProcessCpuTicks(std::string_view statLine) noexcept;
// The processor time of a process so far, or none when it is gone or its stat cannot be read.
std::optional<std::uint64_t> ReadProcessCpuTicks(std::int64_t processId);

// Field 24 of a stat line: the pages the process has in memory (its resident set). None for a
// short or malformed line.
std::optional<std::uint64_t> ParseProcessResidentPages(std::string_view statLine) noexcept;
// The resident set of a process in bytes, or none when it is gone or its stat cannot be read.
std::optional<std::uint64_t> ReadProcessResidentBytes(std::int64_t processId);

// The processors the calling thread may run on (its affinity mask: fewer than the machine's under
// taskset, a container's CPU set or a cgroup's cpuset), at least 1. A pool sized for the work at
// hand takes its default from here, never from the machine's processor count.
unsigned UsableProcessorCount() noexcept;

} // namespace Veyra::Common
