// SPDX-License-Identifier: GPL-3.0-or-later
// Scheduling of a real three-thread child: every thread changed, a refusing thread undoes the
// others; process snapshots and protected names; the topology records of a sysfs tree.
#include "host/platform/CpuScheduling.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Veyra::Zentrix::Client {
namespace {

// Checks CPU scheduling against real kernel state and topology reading against a made-up sysfs
// tree. The scheduling tests start a helper process, wait until it reports ready, apply a request
// and then read each thread's nice value and affinity back through system calls. Replaceable
// thread calls let one test make a chosen thread refuse, steered by two globals that are set
// before each Apply. The topology test writes small sysfs files, then walks the returned binary
// records and compares them with an expected list.
class ThreadedChild
{
public:
    ThreadedChild()
    {
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/cpu_scheduling_threaded_child"),
                       QStringList{});
        // The helper's "ready" line is awaited before anything lists its threads; if either wait
        // runs out, Ready() stays false and the test stops at its assertion.
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000))
            ready_ = process_.readLine().trimmed() == "ready";
    }
    ~ThreadedChild()
    {
        // Closes the child's standard input and gives it ten seconds to end by itself before it is
        // killed.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
    }
    bool Ready() const { return ready_; }
    qint64 Pid() const { return process_.processId(); }
    std::vector<pid_t> Threads() const
    {
        // The kernel shows each thread of a process as a directory under /proc/<pid>/task, named
        // by its thread id.
        std::vector<pid_t> threads;
        for (const QString& entry :
             QDir(QStringLiteral("/proc/%1/task").arg(Pid())).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            threads.push_back(entry.toInt());
        return threads;
    }
    CpuSchedulingRequest Request() const
    {
        CpuSchedulingRequest request;
        request.ProcessId = static_cast<std::int32_t>(Pid());
        // The start time goes with the pid, because a pid alone can be reused by another process.
        request.CreationTime = CpuScheduling::ProcessCreationTime(Pid());
        return request;
    }

private:
    QProcess process_;
    bool ready_ = false;
};

int NiceOf(pid_t tid)
{
    // On Linux, PRIO_PROCESS with a thread id gives the nice value of that one thread. A failed
    // call returns -1, which no test here expects, so it shows up as a mismatch.
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

int CpuCount(pid_t tid, bool* onlyFirst = nullptr)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // -1 cannot be a real count, so a failed call fails the comparison. `onlyFirst` is then left
    // untouched, which is why the caller sets it to false first.
    if (::sched_getaffinity(tid, sizeof(set), &set) != 0)
        return -1;
    if (onlyFirst)
        *onlyFirst = CPU_COUNT(&set) == 1 && CPU_ISSET(0, &set);
    return CPU_COUNT(&set);
}

TEST(CpuScheduling, EveryThreadGetsTheNiceValueAndTheAffinity)
{
    ThreadedChild child;
    ASSERT_TRUE(child.Ready());
    const std::vector<pid_t> threads = child.Threads();
    ASSERT_EQ(threads.size(), 3u);
    // Taken before Apply, as the lower bound for the reset further down.
    const int cpusBefore = CpuCount(threads[0]);

    CpuSchedulingRequest request = child.Request();
    request.PriorityClass = 0x40; // idle: nice 19
    // Bit 0 alone: every thread may run only on cpu0.
    request.AffinityMask = 1;
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::Success);
    for (const pid_t tid : threads) {
        bool onlyFirst = false;
        EXPECT_EQ(NiceOf(tid), 19) << tid;
        EXPECT_EQ(CpuCount(tid, &onlyFirst), 1) << tid;
        EXPECT_TRUE(onlyFirst) << tid;
    }
    // Reads the same state back in the request's own terms: nice 19 comes back as 0x40 and the
    // affinity as mask 1.
    const CpuScheduling::CpuProcessState state = CpuScheduling::ReadProcess(child.Pid());
    EXPECT_EQ(state.Priority, 0x40);
    EXPECT_EQ(state.AffinityMask, 1u);
    EXPECT_FALSE(state.EcoMode.has_value());
    EXPECT_FALSE(state.MemoryPriority.has_value());

    // Going from nice 19 back to 0 raises the priority, which an ordinary user may normally not
    // do.
    if (::geteuid() == 0) {
        CpuSchedulingRequest reset = child.Request();
        reset.Reset = true;
        ASSERT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::Success);
        // A reset gives every processor the system allows back, which is at least what the child
        // started with (less when the test itself runs on a subset, as under taskset).
        for (const pid_t tid : threads) {
            EXPECT_EQ(NiceOf(tid), 0);
            EXPECT_GE(CpuCount(tid), cpusBefore);
        }
    }
}

// The third thread refuses its nice value: the two changed before it are put back.
pid_t refusingThread = 0;
// When true, the undo itself is refused: the child's threads start at nice 0, so putting one back
// means setting 0.
bool restoreFails = false;
int RefusingSetNice(pid_t tid, int nice)
{
    // Only a change away from 0 is refused, so an undo that also covers this thread still succeeds
    // for it.
    if (tid == refusingThread && nice != 0) {
        errno = EPERM;
        return -1;
    }
    if (restoreFails && nice == 0) {
        errno = EPERM;
        return -1;
    }
    // Other calls go to the kernel, so the test sees real nice values and not recorded ones.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}
int PlainSetAffinity(pid_t tid, const cpu_set_t& set)
{
    return ::sched_setaffinity(tid, sizeof(set), &set);
}

TEST(CpuScheduling, AThreadThatRefusesUndoesTheOthersOrSaysTheUndoFailed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "putting a raised nice value back needs root";
    const CpuScheduling::ThreadCalls refusing{RefusingSetNice, PlainSetAffinity};
    CpuScheduling::SetThreadCallsForTesting(&refusing);
    // Declared after `refusing`, so it is destroyed first: the pointer is cleared before the
    // object it points to ends, also when an ASSERT leaves the test early.
    struct Reset {
        ~Reset() { CpuScheduling::SetThreadCallsForTesting(nullptr); }
    } resetCalls;

    // Each round has its own child, because the failed undo of the second round leaves threads
    // with changed nice values.
    for (const bool failUndo : {false, true}) {
        ThreadedChild child;
        ASSERT_TRUE(child.Ready());
        std::vector<pid_t> threads = child.Threads();
        ASSERT_EQ(threads.size(), 3u);
        refusingThread = threads.back();
        restoreFails = failUndo;
        CpuSchedulingRequest request = child.Request();
        request.PriorityClass = 0x4000; // nice 10
        const std::int32_t result = CpuScheduling::Apply(request, ::getuid(), 0);
        if (!failUndo) {
            EXPECT_EQ(result, CpuScheduling::AccessDenied);
            for (const pid_t tid : threads)
                EXPECT_EQ(NiceOf(tid), 0) << "thread " << tid << " was put back";
        } else {
            // The threads' values are not checked here, since the undo was made to fail.
            EXPECT_EQ(result, CpuScheduling::UndoFailed);
        }
    }
}

TEST(CpuScheduling, ProtectedNamesAndProcessesThatAreNeverTouched)
{
    // The name is the last part of the path, after a slash or a backslash, and its case does not
    // matter: "C:\Windows\System32\DWM.EXE" matches. The whole name must match, so "gamedwm" does
    // not. Pids 0 and 1 are protected under any name.
    const struct {
        std::int64_t pid;
        const char* name;
        bool protectedName;
    } cases[] = {
        {1234, "C:\\Windows\\System32\\DWM.EXE", true},
        {1234, "/usr/lib/xorg/Xorg", true},
        {4321, "systemd", true},
        {1, "game", true},
        {0, "game", true},
        {1234, "/games/game.exe", false},
        {1234, "gamedwm", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CpuScheduling::IsProtectedName(c.pid, QString::fromUtf8(c.name)), c.protectedName) << c.name;
    EXPECT_TRUE(CpuScheduling::IsProtectedName(::getpid(), QStringLiteral("anything")));
    EXPECT_TRUE(CpuScheduling::IsProtectedName(1234, QCoreApplication::applicationFilePath()))
        << "this program by its own name";

    EXPECT_TRUE(CpuScheduling::ReadProcess(0).IsProtected);
    // A kernel thread (kthreadd is pid 2) has no executable.
    const CpuScheduling::CpuProcessState kernel = CpuScheduling::ReadProcess(2);
    // Where pid 2 cannot be seen, as in a container, the creation time is 0 and there is nothing
    // to check.
    if (kernel.CreationTime != 0) {
        EXPECT_TRUE(kernel.IsProtected);
    }

    ThreadedChild child;
    ASSERT_TRUE(child.Ready());
    CpuScheduling::CpuProcessState own = CpuScheduling::ReadProcess(child.Pid());
    EXPECT_FALSE(own.IsProtected);
    EXPECT_EQ(own.CreationTime, CpuScheduling::ProcessCreationTime(child.Pid()));
    EXPECT_TRUE(own.ImagePath && own.ImagePath->endsWith(QStringLiteral("/cpu_scheduling_threaded_child")));
    // Seen as somebody else's, the same process is protected.
    EXPECT_TRUE(CpuScheduling::ReadProcess(child.Pid(), ::getuid() + 1).IsProtected);
}

// A sysfs look-alike in a temporary folder, which goes away with the object.
class SysfsTree
{
public:
    // `path` is relative to the root, and missing folders are made on the way. The method returns
    // void because ASSERT_TRUE needs that; a failed assertion leaves only this method, not the
    // test that called it.
    void Write(const QString& path, const QByteArray& text)
    {
        const QString full = dir_.path() + QLatin1Char('/') + path;
        QDir().mkpath(full.left(full.lastIndexOf(QLatin1Char('/'))));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text + '\n');
    }
    std::string Root() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

// Reads four bytes with the lowest first, whatever the machine's own order: 00 02 00 00 gives
// 0x200.
std::uint32_t Little32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The records as (relationship, efficiency class or level, mask of group 0).
struct Seen {
    std::uint32_t relationship;
    int detail;
    std::uint64_t mask;
    friend bool operator==(const Seen&, const Seen&) = default;
};
// Walks records of different lengths: each starts with its relationship and its size, four bytes
// each, and the size leads to the next record.
std::vector<Seen> RecordsOf(const std::string& buffer)
{
    std::vector<Seen> seen;
    std::size_t at = 0;
    while (at + 8 <= buffer.size()) {
        const std::uint32_t relationship = Little32(buffer, at);
        const std::uint32_t size = Little32(buffer, at + 4);
        // The group mask starts at byte 40 in a cache record (relationship 2) and at byte 32 in
        // the others.
        const std::size_t masks = relationship == 2 ? 40 : 32;
        const std::uint64_t mask =
            Little32(buffer, at + masks) | (std::uint64_t{Little32(buffer, at + masks + 4)} << 32);
        // What `detail` holds depends on the record: the efficiency class at byte 9 for a core
        // (0), the level at byte 8 for a cache (2), and otherwise the 32-bit number at byte 8.
        const int detail = relationship == 0   ? static_cast<unsigned char>(buffer[at + 9])
                           : relationship == 2 ? static_cast<unsigned char>(buffer[at + 8])
                                               : static_cast<int>(Little32(buffer, at + 8));
        seen.push_back({relationship, detail, mask});
        at += size;
    }
    // A wrong size in any record makes the walk stop short of the end or step past it.
    EXPECT_EQ(at, buffer.size());
    return seen;
}

TEST(CpuScheduling, TopologyRecordsOfAHybridProcessorFromSysfs)
{
    // Two performance cores with two threads each (cpu0-3), two efficiency cores (cpu4, cpu5),
    // cpu6 offline; one L3 over all; one NUMA node.
    SysfsTree tree;
    // Indexed by cpu number. CPUs that share a list form one core, so these six entries give four
    // cores.
    const char* siblings[] = {"0-1", "0-1", "2-3", "2-3", "4", "5"};
    for (int cpu = 0; cpu < 6; ++cpu) {
        const QString base = QStringLiteral("cpu/cpu%1/").arg(cpu);
        tree.Write(base + QStringLiteral("topology/thread_siblings_list"), siblings[cpu]);
        // The frequencies are what tells the two kinds of core apart: the faster ones are expected
        // in class 1, the slower ones in class 0.
        tree.Write(base + QStringLiteral("cpufreq/cpuinfo_max_freq"), cpu < 4 ? "5400000" : "4200000");
        // Level 2 is written as well, but the expected list has a cache record for level 3 only.
        tree.Write(base + QStringLiteral("cache/index2/level"), "2");
        tree.Write(base + QStringLiteral("cache/index2/shared_cpu_list"), siblings[cpu]);
        tree.Write(base + QStringLiteral("cache/index3/level"), "3");
        tree.Write(base + QStringLiteral("cache/index3/shared_cpu_list"), "0-5");
        tree.Write(base + QStringLiteral("cache/index3/size"), "36864K");
        // cpu0 gets no "online" file, as on machines where it cannot be switched off, and must
        // still count as online.
        if (cpu > 0)
            tree.Write(base + QStringLiteral("online"), "1");
    }
    // cpu6 has a sibling list but is offline, so bit 6 appears in none of the expected masks.
    tree.Write(QStringLiteral("cpu/cpu6/online"), "0");
    tree.Write(QStringLiteral("cpu/cpu6/topology/thread_siblings_list"), "6");
    tree.Write(QStringLiteral("node/node0/cpulist"), "0-5");

    const std::string buffer = CpuScheduling::ReadTopology(tree.Root());
    // Cores come first: cpu0-1 is 0x3, cpu2-3 is 0xC, cpu4 is 0x10 and cpu5 is 0x20. Then the NUMA
    // node and the level 3 cache follow, both over cpu0-5, which is 0x3F. The cache record comes
    // last, so its fields can be reached from the buffer's end.
    const std::vector<Seen> expected = {
        {0, 1, 0x3}, {0, 1, 0xC}, {0, 0, 0x10}, {0, 0, 0x20}, {1, 0, 0x3F}, {2, 3, 0x3F},
    };
    EXPECT_EQ(RecordsOf(buffer), expected);
    // The cache record carries its size in bytes.
    EXPECT_EQ(Little32(buffer, buffer.size() - 56 + 12), 36864u * 1024u);

    EXPECT_TRUE(CpuScheduling::ReadTopology(tree.Root() + "/missing").empty());
}

} // namespace
} // namespace Veyra::Zentrix::Client
