// SPDX-License-Identifier: GPL-3.0-or-later
// CPU scheduling of one process on Linux: its priority class as a nice value and its CPU affinity,
// applied to every thread of /proc/<pid>/task. A real-time class is the highest nice value, never
// a real-time policy (a runaway real-time game would stall the desktop). Power throttling
// (efficiency mode) and memory priority have no counterpart here: a request to change either is
// answered NotSupported before anything is touched, and restoring the defaults skips them. The
// scheduling policy of a thread is never changed (an audio thread of a game may be real-time).
//
// Priority classes: IDLE 0x40 -> nice 19, BELOW_NORMAL 0x4000 -> 10, NORMAL 0x20 -> 0,
// ABOVE_NORMAL 0x8000 -> -5, HIGH 0x80 -> -10, REALTIME 0x100 -> -20.
//
// Thread: any; synchronous system calls.
#pragma once

#include "host/ipc/IpcRemoteInterfaces.h"
#include "plugin-api/CpuScheduling.h"

#include <QString>

#include <sched.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Client::CpuScheduling {

// When the process started, in 100 ns units since 1601-01-01 UTC (from the boot time and the
// process's start tick; stable for the life of the process); 0 when it is gone.
std::int64_t ProcessCreationTime(std::int64_t pid);

// The nice value of a priority class; none for 0 (unchanged) and unknown classes.
std::optional<int> NiceOfPriorityClass(std::int32_t priorityClass);

// The priority class that a nice value falls in (the nearest class; nice 0 is Normal).
std::int32_t PriorityClassOfNice(int nice);

// True for process ids 0, 1 and this process, and for names (bare, with extension or a full
// path, case ignored) of the system's own processes and of this program.
bool IsProtectedName(std::int64_t processId, const QString& name);

// The state of a process; never fails: what cannot be read stays absent. `owner` is the only
// user whose processes are not protected (this user when none).
CpuProcessState ReadProcess(std::int64_t processId, std::optional<unsigned> owner = std::nullopt);

// The processor topology of the system under `systemRoot` (normally "/sys/devices/system") in the
// processor-relationship record form that CpuTopology parses: one core record per core (its
// hardware threads), one NUMA record per node and one cache record per distinct level-3 cache.
// Efficiency classes come from each core's highest frequency: on a hybrid processor the cores
// with the higher maximum get class 1, the others 0. Empty when nothing can be read.
std::string ReadTopology(const std::string& systemRoot = "/sys/devices/system");

// The two per-thread calls of Apply (each returns 0 or -1 with errno set), replaceable so that a
// test can make one thread refuse. Not thread-safe: set before any Apply runs.
struct ThreadCalls {
    int (*SetNice)(pid_t tid, int nice);
    int (*SetAffinity)(pid_t tid, const cpu_set_t& set);
};
// Null puts the system calls back.
void SetThreadCallsForTesting(const ThreadCalls* replacement);

// Applies `request` to every thread of the process: affinity, then nice, thread after thread.
// With `requiredOwner` only that user's processes are touched; `protectedPid` (0 for none),
// pid 1, this process, processes without an executable (kernel threads) and protected names are
// never touched. Any other failure is the errno of the failed call, after every thread changed
// before it was put back (UndoFailed when that failed too); a partial change is never Success.
std::int32_t Apply(const CpuSchedulingRequest& request, std::optional<unsigned> requiredOwner,
                   std::int64_t protectedPid);

} // namespace Veyra::Zentrix::Client::CpuScheduling
