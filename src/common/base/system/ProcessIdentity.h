// SPDX-License-Identifier: GPL-3.0-or-later
// A process known by what was recorded of it when it was started: its id, its start time
// (/proc/<pid>/stat field 22) and the program file it runs (the program a dynamic loader runs
// where it was started through one, see RunningProgram.h). A program that finds such a record
// from an earlier run (one that crashed or was killed) acts on the process only while all three
// still hold and the process is this user's: never on a process because of its name, and never on
// a younger process that took the id over. Any thread.
#pragma once

#include "common/base/system/File.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Common {

struct ProcessIdentity {
    std::int64_t ProcessId = 0;
    std::uint64_t StartTicks = 0;
    std::string Executable;

    bool operator==(const ProcessIdentity&) const = default;
};

// What the process with this id is now: none when it is gone, has ended (a zombie), is another
// user's, or its start time or program file cannot be read.
std::optional<ProcessIdentity> IdentifyProcess(std::int64_t processId);

// The process that holds an flock(2) lock on the file at `path`: the holder /proc/locks names for
// the file, confirmed by that process's own descriptors (/proc/<pid>/fdinfo). None when the file
// is missing, is not a regular file of this user, or no process holds it.
std::optional<std::int64_t> FindFlockHolder(const std::string& path);

// The arguments a process was started with (/proc/<pid>/cmdline), the program first; none when it
// is gone or may not be read.
std::optional<std::vector<std::string>> ReadProcessArguments(std::int64_t processId);

// The parent of a process (field 4 of its stat); none when it is gone.
std::optional<std::int64_t> ReadParentProcessId(std::int64_t processId);

// What tells this boot of the system from every other (/proc/sys/kernel/random/boot_id): start
// times count from the boot, so a recorded id and start time name one process only within the
// boot that recorded them. Empty when it cannot be read.
std::string ReadBootId();

// A handle that stays with one process (a pidfd): a signal sent through it reaches that process or
// none, never one that reuses its id later. Move-only.
class ProcessHandle
{
public:
    ProcessHandle() noexcept = default;

    // Opens the process of the record only while it still is that process: the same start time
    // and program file, this user's, not ended. The check is made after the handle is open, so
    // the handle cannot belong to another process. Not open otherwise.
    static ProcessHandle OpenRecorded(const ProcessIdentity& recorded);
    // Opens the process with this id only while it still is the one started at that time (in
    // this boot: the caller compares the boot it recorded), this user's and not ended, whatever
    // program it runs now: a start script that exec'd its program keeps its id and start time.
    static ProcessHandle OpenStarted(std::int64_t processId, std::uint64_t startTicks);
    // Opens the process with this id, whatever it runs and whoever's it is, only to wait for its
    // end (a process that started this one, opened while it is known to live). Not open when no
    // such process runs or the system has no such handles.
    static ProcessHandle OpenForWaiting(std::int64_t processId);

    bool IsOpen() const noexcept { return fd_.IsOpen(); }
    // Sends the signal; false when the handle is not open or the process has gone.
    bool Signal(int signal) const noexcept;
    // Whether the process has ended (without waiting); true for a handle that is not open.
    bool HasEnded() const noexcept;
    // Waits at most `timeout` for the process to end; whether it has.
    bool WaitForEnd(std::chrono::milliseconds timeout) const noexcept;
    // Ends the process: SIGTERM, at most `grace` for it to end, then SIGKILL and at most
    // `afterKill` more. Whether it has ended. Blocks the calling thread.
    bool End(std::chrono::milliseconds grace, std::chrono::milliseconds afterKill = std::chrono::seconds(5)) const;

private:
    explicit ProcessHandle(FileDescriptor fd) noexcept : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

} // namespace Veyra::Common
