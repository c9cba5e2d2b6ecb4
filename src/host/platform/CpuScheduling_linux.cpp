// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/CpuScheduling.h"

#include "common/base/system/File.h"
#include "common/base/system/ProcessStat.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Client::CpuScheduling {

namespace {

// Reads and changes the nice value and CPU affinity of processes through /proc and the scheduler
// system calls. A process is identified by its pid together with a creation time computed from the
// boot time and start tick; ReadProcess reports that time and Apply demands it back, so a caller
// reads first and applies afterwards. Apply checks the request, then goes thread by thread,
// capturing the old state before a change so that a failure can be undone. The changes and the
// undo share one replaceable call table.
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

// Takes the seconds since 1970 from a line such as "btime 1700000000". A missing line or
// unreadable file gives 0, which ProcessCreationTime treats as no answer.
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

// What Apply saves of one thread before touching it, and what Restore writes back.
struct ThreadState {
    pid_t tid = 0;
    int nice = 0;
    cpu_set_t affinity{};
};

// The errno of a failed call as a result code: missing rights are one code.
std::int32_t Failure(int error)
{
    // Other errors keep their errno number, so callers can meet values such as ESRCH among the
    // result codes.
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
    // A nice value of -1 is a valid return of getpriority, so only errno tells it from a failure,
    // and it must be cleared first.
    errno = 0;
    state.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (errno != 0) {
        return false;
    }
    return ::sched_getaffinity(tid, sizeof(state.affinity), &state.affinity) == 0;
}

int SetNiceNow(pid_t tid, int nice)
{
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

int SetAffinityNow(pid_t tid, const cpu_set_t& set)
{
    return ::sched_setaffinity(tid, sizeof(set), &set);
}

const ThreadCalls RealCalls{SetNiceNow, SetAffinityNow};
// Only the address is kept, so a replacement table must outlive its use. Capture does not go
// through it.
const ThreadCalls* calls = &RealCalls;

bool Restore(const ThreadState& state)
{
    bool ok = calls->SetNice(state.tid, state.nice) == 0;
    // The call stands before "&& ok" so that affinity is put back even when the nice value could
    // not be.
    ok = calls->SetAffinity(state.tid, state.affinity) == 0 && ok;
    // A thread that ended meanwhile has nothing to put back.
    return ok || errno == ESRCH;
}

// The CPUs this system offers (as a mask of the first 64); none when it has more.
std::optional<std::uint64_t> SystemMask()
{
    const long configured = ::sysconf(_SC_NPROCESSORS_CONF);
    // The mask has one bit per CPU: a system with more than 64 cannot be expressed, and shifting
    // by 64 or more would be undefined.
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
    // Apply rejects a creation time of 0 or less, so this failure value can never match a request.
    if (!start || perSecond <= 0 || boot <= 0) {
        return 0;
    }
    const qulonglong ticks = *start;
    // Whole seconds and the remainder are scaled apart, which keeps the intermediate products
    // small. With 100 ticks a second, 12345 ticks give 123 * 10000000 + 45 * 10000000 / 100 =
    // 1234500000, that is 123.45 s.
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

void SetThreadCallsForTesting(const ThreadCalls* replacement)
{
    calls = replacement ? replacement : &RealCalls;
}

std::int32_t PriorityClassOfNice(int nice)
{
    // Each nice value that NiceOfPriorityClass returns maps back to its own class, and the values
    // between fall into ranges: 15 and above is 0x40, 5 to 14 is 0x4000, 0 to 4 is 0x20, -1 to -7
    // is 0x8000, -8 to -15 is 0x80, and lower is 0x100. Change both functions together.
    if (nice >= 15)
        return 0x40;
    if (nice >= 5)
        return 0x4000;
    if (nice >= 0)
        return 0x20;
    if (nice >= -7)
        return 0x8000;
    if (nice >= -15)
        return 0x80;
    return 0x100;
}

namespace {

// Names of the system's own processes (the display servers among them) and of this program.
const QSet<QString>& ProtectedNames()
{
    // Built once, on first use, with case-folded entries; a lookup must fold its text too or it
    // can miss.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char* name : {"System",
                                 "Idle",
                                 "Registry",
                                 "Secure System",
                                 "Memory Compression",
                                 "smss",
                                 "csrss",
                                 "wininit",
                                 "winlogon",
                                 "services",
                                 "lsass",
                                 "lsaiso",
                                 "svchost",
                                 "fontdrvhost",
                                 "dwm",
                                 "Veyra.Zentrix.Client.AppHost",
                                 "Veyra.Zentrix.Client.Desktop.App",
                                 "Lumora",
                                 "Lumorakit",
                                 "ZentraVoridev",
                                 "systemd",
                                 "init",
                                 "Xorg",
                                 "Xwayland"}) {
            set.insert(QString::fromLatin1(name).toCaseFolded());
        }
        return set;
    }();
    return names;
}

// The file name without folder and without its last extension.
QString BareName(const QString& name)
{
    QString file = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // Backslash paths are cut as well: "C:\Windows\svchost.exe" becomes "svchost.exe" here and
    // "svchost" below.
    file = file.mid(file.lastIndexOf(QLatin1Char('\\')) + 1);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

const QString& OwnName()
{
    static const QString name = [] {
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        return BareName(exe).toCaseFolded();
    }();
    return name;
}

std::optional<QString> ImagePathOf(std::int64_t pid, bool* denied = nullptr)
{
    const QByteArray link = "/proc/" + QByteArray::number(static_cast<qlonglong>(pid)) + "/exe";
    char buffer[4096];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer));
    // readlink neither terminates the text nor reports truncation, so a completely filled buffer
    // counts as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof(buffer)) {
        if (denied)
            *denied = length < 0 && (errno == EACCES || errno == EPERM);
        return std::nullopt;
    }
    // A program file replaced while the program runs (an upgrade) still names the program.
    return QString::fromStdString(
        Veyra::Common::WithoutDeletedMark(std::string(buffer, static_cast<std::size_t>(length))));
}

std::optional<unsigned> OwnerOf(std::int64_t pid)
{
    struct stat owner = {};
    if (::stat(QByteArray("/proc/" + QByteArray::number(static_cast<qlonglong>(pid))).constData(), &owner) != 0)
        return std::nullopt;
    return owner.st_uid;
}

} // namespace

bool IsProtectedName(std::int64_t processId, const QString& name)
{
    if (processId == 0 || processId == 1 || processId == ::getpid())
        return true;
    const QSet<QString>& names = ProtectedNames();
    const QString bare = BareName(name).toCaseFolded();
    // The text as given is tested beside the bare one because BareName cuts a dotted name:
    // "Veyra.Zentrix.Client.AppHost" would lose ".AppHost" and miss its entry.
    return names.contains(name.toCaseFolded()) || names.contains(bare) ||
           (!OwnName().isEmpty() && (name.toCaseFolded() == OwnName() || bare == OwnName()));
}

CpuProcessState ReadProcess(std::int64_t processId, std::optional<unsigned> owner)
{
    CpuProcessState state;
    if (processId <= 0) {
        state.IsProtected = true;
        return state;
    }
    const std::optional<unsigned> uid = OwnerOf(processId);
    if (!uid)
        return state;
    const std::int64_t created = ProcessCreationTime(processId);
    if (created == 0)
        return state;
    bool denied = false;
    state.ImagePath = ImagePathOf(processId, &denied);
    if (!state.ImagePath && denied) {
        // A fresh state, so that a refusal carries no other field.
        CpuProcessState refused;
        refused.AccessDenied = true;
        return refused;
    }
    state.CreationTime = created;
    if (const auto ticks = Veyra::Common::ReadProcessCpuTicks(processId)) {
        const long perSecond = ::sysconf(_SC_CLK_TCK);
        if (perSecond > 0)
            state.CpuTime = static_cast<std::int64_t>(*ticks) * 10000000LL / perSecond;
    }
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(processId));
    if (errno == 0)
        state.Priority = PriorityClassOfNice(nice);
    // More than 64 CPUs leave the mask absent, since a truncated one would look like a real
    // restriction.
    if (SystemMask()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(static_cast<pid_t>(processId), sizeof(set), &set) == 0) {
            std::uint64_t mask = 0;
            for (int cpu = 0; cpu < 64; ++cpu) {
                if (CPU_ISSET(cpu, &set))
                    mask |= std::uint64_t{1} << cpu;
            }
            if (mask != 0)
                state.AffinityMask = mask;
        }
    }
    // A kernel thread has no executable; another user's process is not ours to change.
    state.IsProtected =
        !state.ImagePath || IsProtectedName(processId, *state.ImagePath) || *uid != owner.value_or(::getuid());
    return state;
}

std::int32_t Apply(const CpuSchedulingRequest& request, std::optional<unsigned> requiredOwner,
                   std::int64_t protectedPid)
{
    // One change at a time in this process, its undo included.
    static std::mutex applying;
    const std::lock_guard<std::mutex> hold(applying);
    const std::int64_t pid = request.ProcessId;
    if (pid < 5 || pid == ::getpid() || (protectedPid > 0 && pid == protectedPid)) {
        return Refused;
    }
    // A priority class of 0 means unchanged and passes; any other must be one that
    // NiceOfPriorityClass knows. An efficiency mode of -1 and a memory priority of 0 ask for
    // nothing.
    if (request.CreationTime <= 0 || (request.PriorityClass != 0 && !NiceOfPriorityClass(request.PriorityClass)) ||
        request.EfficiencyMode < -1 || request.EfficiencyMode > 2 || request.MemoryPriority < 0 ||
        request.MemoryPriority > 5) {
        return InvalidArguments;
    }
    const std::optional<unsigned> owner = OwnerOf(pid);
    if (!owner) {
        return Failure(ESRCH);
    }
    if (requiredOwner && *owner != *requiredOwner) {
        return Refused;
    }
    // The number of an ended process can be given to a new one; comparing the start time keeps a
    // request meant for the old process from changing its successor.
    if (ProcessCreationTime(pid) != request.CreationTime) {
        return OtherProcess;
    }
    const std::optional<QString> image = ImagePathOf(pid);
    if (!image || IsProtectedName(pid, *image)) {
        return Refused;
    }
    // Neither power throttling nor memory priority exists here: asked for, nothing is changed;
    // restoring the defaults leaves them out.
    if (!request.Reset && (request.EfficiencyMode >= 0 || request.MemoryPriority != 0)) {
        return NotSupported;
    }

    // A reset ignores the requested class and mask and uses nice 0 and the system mask. Without a
    // reset either may stay empty, and the loop then leaves that property alone.
    const std::optional<int> nice = request.Reset ? std::optional<int>(0) : NiceOfPriorityClass(request.PriorityClass);
    std::optional<cpu_set_t> affinity;
    if (request.Reset || request.AffinityMask != 0) {
        const std::optional<std::uint64_t> system = SystemMask();
        if (!system) {
            return BadAffinity;
        }
        const std::uint64_t mask = request.Reset ? *system : request.AffinityMask;
        // Bits outside the system mask reject the whole request rather than being dropped: with
        // system mask 0x0F, 0x31 fails because of bits 4 and 5, while 0x05 selects CPUs 0 and 2.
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
            // Restore runs first in the expression, so one failure does not keep the remaining
            // threads from being put back.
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
            // Kept now because the calls inside undo can overwrite errno.
            const int error = errno;
            return undo() ? Failure(error) : UndoFailed;
        }
        // Recorded before the first change: if the affinity is set and the nice value then
        // refused, undo must cover this thread too.
        before.push_back(state);
        if ((affinity && calls->SetAffinity(tid, *affinity) != 0) || (nice && calls->SetNice(tid, *nice) != 0)) {
            const int error = errno;
            if (error == ESRCH) {
                // An ended thread is no failure; its record stays in the list, where Restore
                // accepts ESRCH.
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
