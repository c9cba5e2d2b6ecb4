// SPDX-License-Identifier: GPL-3.0-or-later
// CPU scheduling of other processes as the host offers it to plugins: reading a process's
// priority class, affinity and protection, the processor topology, and changing a process's
// priority class and affinity - in this process first, in the elevated process when this one
// lacks the rights. The host registers ICpuScheduling in the service container.
//
// Priority classes: IDLE 0x40, BELOW_NORMAL 0x4000, NORMAL 0x20, ABOVE_NORMAL 0x8000, HIGH 0x80,
// REALTIME 0x100.
//
// Thread: the main thread for ApplyAsync (the elevated call lives there); the readers on any.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Client {

// The arguments of a CPU scheduling change of one process.
struct CpuSchedulingRequest {
    std::int32_t ProcessId = 0;
    // When the process started, as the serving side's ProcessCreationTime gives it: a process id
    // that names another process by now is refused.
    std::int64_t CreationTime = 0;
    // 0 for unchanged, else one of the priority classes (IDLE 0x40, BELOW_NORMAL 0x4000, NORMAL
    // 0x20, ABOVE_NORMAL 0x8000, HIGH 0x80, REALTIME 0x100).
    std::int32_t PriorityClass = 0;
    // 0 for unchanged, else a bit per CPU.
    std::uint64_t AffinityMask = 0;
    // -1 unchanged, 0 off, 1 on, 2 the system's choice (off).
    std::int32_t EfficiencyMode = -1;
    // 0 unchanged, 1 to 5.
    std::int32_t MemoryPriority = 0;
    // Back to the defaults: normal priority, efficiency off, every CPU.
    bool Reset = false;
};

namespace CpuScheduling {

// The result codes of a change.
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
// Efficiency mode or memory priority was asked for (EOPNOTSUPP).
inline constexpr std::int32_t NotSupported = 95;

// One snapshot of one process. Absent values could not be read; efficiency mode and memory
// priority are never present on this system.
struct CpuProcessState {
    std::int64_t CreationTime = 0;
    // User plus system time so far, in 100 ns units.
    std::int64_t CpuTime = 0;
    std::optional<QString> ImagePath;
    std::optional<std::int32_t> Priority;
    // Present when the system has at most 64 CPUs and the mask could be read.
    std::optional<std::uint64_t> AffinityMask;
    std::optional<std::int32_t> EcoMode;
    std::optional<std::int32_t> MemoryPriority;
    // Never to be changed: a process of the system's own (protected name, kernel thread, pid 1),
    // this program, or a process of another user.
    bool IsProtected = false;
    // Its executable could not be read for lack of rights.
    bool AccessDenied = false;
    friend bool operator==(const CpuProcessState&, const CpuProcessState&) = default;
};

} // namespace CpuScheduling

class ICpuScheduling
{
public:
    virtual ~ICpuScheduling() = default;

    // The state of a process; never fails: what cannot be read stays absent.
    virtual CpuScheduling::CpuProcessState ReadProcess(std::int64_t processId) = 0;
    // True for process ids 0, 1 and this process, and for names (bare, with extension or a full
    // path, case ignored) of the system's own processes and of this program.
    virtual bool IsProtectedName(std::int64_t processId, const QString& name) = 0;
    // The processor topology in the processor-relationship record form that CpuTopology parses;
    // empty when nothing can be read.
    virtual std::string ReadTopology() = 0;
    // Applies `request`; one of the result codes above, or the errno of a failed call.
    virtual QCoro::Task<std::int32_t> ApplyAsync(CpuSchedulingRequest request) = 0;

protected:
    ICpuScheduling() = default;
    ICpuScheduling(const ICpuScheduling&) = default;
    ICpuScheduling& operator=(const ICpuScheduling&) = default;
};

} // namespace Veyra::Zentrix::Client
