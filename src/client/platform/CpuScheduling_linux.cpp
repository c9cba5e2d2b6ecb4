// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CpuScheduling.h"

#include "system/ProcessStat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Veyra::Zentrix::Client::CpuScheduling {

namespace {

QByteArray ReadProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(64 * 1024);
}

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr std::int64_t UnixEpochIn100Ns = 116444736000000000LL;

std::int64_t BootTimeSeconds()
{
    const QByteArray stat = ReadProcFile(QStringLiteral("/proc/stat"));
    for (const QByteArray& line : stat.split('\n')) {
        if (line.startsWith("btime ")) {
            return line.mid(6).trimmed().toLongLong();
        }
    }
    return 0;
}

struct ThreadState {
    pid_t tid = 0;
    int nice = 0;
    int policy = SCHED_OTHER;
    cpu_set_t affinity{};
};

// The errno of a failed call as a result code: missing rights are one code.
std::int32_t Failure(int error)
{
    return error == EPERM || error == EACCES ? AccessDenied : error;
}

std::vector<pid_t> ThreadsOf(std::int64_t pid)
{
    std::vector<pid_t> threads;
    const QStringList entries =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const int tid = entry.toInt(&ok);
        if (ok && tid > 0) {
            threads.push_back(tid);
        }
    }
    return threads;
}

bool Capture(pid_t tid, ThreadState& state)
{
    state.tid = tid;
    errno = 0;
    state.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0) {
        return false;
    }
    state.policy = ::sched_getscheduler(tid);
    return state.policy >= 0 && ::sched_getaffinity(tid, sizeof(state.affinity), &state.affinity) == 0;
}

bool Restore(const ThreadState& state)
{
    const sched_param param{};
    bool ok = ::sched_setscheduler(state.tid, state.policy, &param) == 0;
    ok = ::setpriority(PRIO_PROCESS, static_cast<id_t>(state.tid), state.nice) == 0 && ok;
    ok = ::sched_setaffinity(state.tid, sizeof(state.affinity), &state.affinity) == 0 && ok;
    // A thread that ended meanwhile has nothing to put back.
    return ok || errno == ESRCH;
}

// The CPUs this system offers (as a mask of the first 64); none when it has more.
std::optional<std::uint64_t> SystemMask()
{
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    if (configured <= 0 || configured > 64) {
        return std::nullopt;
    }
    cpu_set_t online;
    CPU_ZERO(&online);
    if (::sched_getaffinity(1, sizeof(online), &online) != 0 && ::sched_getaffinity(0, sizeof(online), &online) != 0) {
        return std::nullopt;
    }
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < configured; ++cpu) {
        if (CPU_ISSET(cpu, &online)) {
            mask |= std::uint64_t{1} << cpu;
        }
    }
    return mask;
}

} // namespace

std::int64_t ProcessCreationTime(std::int64_t pid)
{
    const std::optional<std::uint64_t> start = Veyra::Common::ReadProcessStartTicks(pid);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const std::int64_t boot = BootTimeSeconds();
    if (!start || perSecond <= 0 || boot <= 0) {
        return 0;
    }
    const qulonglong ticks = *start;
    const auto sinceBoot100Ns =
        static_cast<std::int64_t>(ticks / static_cast<qulonglong>(perSecond)) * 10000000LL +
        static_cast<std::int64_t>(ticks % static_cast<qulonglong>(perSecond)) * 10000000LL / perSecond;
    return UnixEpochIn100Ns + boot * 10000000LL + sinceBoot100Ns;
}

std::optional<int> NiceOfPriorityClass(std::int32_t priorityClass)
{
    switch (priorityClass) {
    case 0x40:
        return 19;
    case 0x4000:
        return 10;
    case 0x20:
        return 0;
    case 0x8000:
        return -5;
    case 0x80:
        return -10;
    case 0x100:
        return -20;
    default:
        return std::nullopt;
    }
}

std::int32_t Apply(const CpuSchedulingRequest& request, std::optional<unsigned> requiredOwner,
                   std::int64_t protectedPid)
{
    if (request.CreationTime <= 0 || (request.PriorityClass != 0 && !NiceOfPriorityClass(request.PriorityClass)) ||
        request.EfficiencyMode < -1 || request.EfficiencyMode > 2 || request.MemoryPriority < 0 ||
        request.MemoryPriority > 5) {
        return InvalidArguments;
    }
    const std::int64_t pid = request.ProcessId;
    if (pid < 5 || pid == ::getpid() || (protectedPid > 0 && pid == protectedPid)) {
        return Refused;
    }
    struct stat owner = {};
    if (::stat(QByteArray("/proc/" + QByteArray::number(static_cast<qlonglong>(pid))).constData(), &owner) != 0) {
        return Failure(ESRCH);
    }
    if (requiredOwner && owner.st_uid != *requiredOwner) {
        return Refused;
    }
    if (ProcessCreationTime(pid) != request.CreationTime) {
        return OtherProcess;
    }

    std::optional<int> nice = request.Reset ? std::optional<int>(0) : NiceOfPriorityClass(request.PriorityClass);
    std::optional<int> policy;
    if (request.Reset || request.EfficiencyMode == 0 || request.EfficiencyMode == 2) {
        policy = SCHED_OTHER;
    } else if (request.EfficiencyMode == 1) {
        policy = SCHED_IDLE;
    }
    std::optional<cpu_set_t> affinity;
    if (request.Reset || request.AffinityMask != 0) {
        const std::optional<std::uint64_t> system = SystemMask();
        if (!system) {
            return BadAffinity;
        }
        const std::uint64_t mask = request.Reset ? *system : request.AffinityMask;
        if ((mask & ~*system) != 0) {
            return BadAffinity;
        }
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0; cpu < 64; ++cpu) {
            if ((mask >> cpu) & 1U) {
                CPU_SET(cpu, &set);
            }
        }
        affinity = set;
    }

    std::vector<ThreadState> before;
    const auto undo = [&before]() {
        bool ok = true;
        for (const ThreadState& state : before) {
            ok = Restore(state) && ok;
        }
        return ok;
    };
    for (const pid_t tid : ThreadsOf(pid)) {
        ThreadState state;
        if (!Capture(tid, state)) {
            if (errno == ESRCH) {
                continue; // the thread ended meanwhile
            }
            const int error = errno;
            return undo() ? Failure(error) : UndoFailed;
        }
        before.push_back(state);
        const sched_param param{};
        if ((policy && ::sched_setscheduler(tid, *policy, &param) != 0) ||
            (nice && ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), *nice) != 0) ||
            (affinity && ::sched_setaffinity(tid, sizeof(*affinity), &*affinity) != 0)) {
            const int error = errno;
            if (error == ESRCH) {
                continue;
            }
            return undo() ? Failure(error) : UndoFailed;
        }
    }
    if (before.empty()) {
        return Failure(ESRCH);
    }
    return Success;
}

} // namespace Veyra::Zentrix::Client::CpuScheduling
