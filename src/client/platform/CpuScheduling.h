// SPDX-License-Identifier: GPL-3.0-or-later
// CPU scheduling of one process on Linux: its priority class as a nice value, its CPU affinity,
// and the efficiency mode as the idle scheduling policy (SCHED_IDLE), applied to every thread of
// the process. A real-time class is the highest nice value, never a real-time policy (a runaway
// real-time game would stall the desktop). Memory priority has no counterpart here: it is checked
// and otherwise left alone.
//
// Priority classes: IDLE 0x40 -> nice 19, BELOW_NORMAL 0x4000 -> 10, NORMAL 0x20 -> 0,
// ABOVE_NORMAL 0x8000 -> -5, HIGH 0x80 -> -10, REALTIME 0x100 -> -20.
//
// Thread: any; synchronous system calls.
#pragma once

#include "ipc/IpcRemoteInterfaces.h"

#include <cstdint>
#include <optional>

namespace Veyra::Zentrix::Client::CpuScheduling {

inline constexpr std::int32_t Success = 0;
// Process ids below 5, this process, the protected process, another user's process.
inline constexpr std::int32_t Refused = -1;
// The id names another process than the one that started at the given time.
inline constexpr std::int32_t OtherProcess = -2;
// A mask with CPUs that the system does not offer, or more than 64 CPUs.
inline constexpr std::int32_t BadAffinity = -3;
inline constexpr std::int32_t InvalidArguments = -4;
// A step failed and putting back the earlier ones failed too.
inline constexpr std::int32_t UndoFailed = -5;
// The rights were missing (EPERM or EACCES).
inline constexpr std::int32_t AccessDenied = 5;

// When the process started, in 100 ns units since 1601-01-01 UTC (from the boot time and the
// process's start tick; stable for the life of the process); 0 when it is gone.
std::int64_t ProcessCreationTime(std::int64_t pid);

// The nice value of a priority class; none for 0 (unchanged) and unknown classes.
std::optional<int> NiceOfPriorityClass(std::int32_t priorityClass);

// Applies `request`. With `requiredOwner` only that user's processes are touched; `protectedPid`
// (0 for none) is never touched. Any other failure is the errno of the failed call, after the
// steps before it were put back.
std::int32_t Apply(const CpuSchedulingRequest& request, std::optional<unsigned> requiredOwner,
                   std::int64_t protectedPid);

} // namespace Veyra::Zentrix::Client::CpuScheduling
