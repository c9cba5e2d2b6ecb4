// SPDX-License-Identifier: GPL-3.0-or-later
// The members that the elevated process serves, on real files in a temporary folder and on real
// child processes: each refuses what lies outside what the main process's user may touch.
#include "client/platform/CpuScheduling.h"
#include "client/platform/ElevatedPlatformService.h"

#include "common/base/platform-values/ProcessStartInfo.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/core/common/Registry.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ElevatedPlatformServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        for (const char* folder : {"data", "cache", "outside"}) {
            ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::fromLatin1(folder)));
        }
        service_ = std::make_unique<ElevatedPlatformService>(QStringList{Path("data"), Path("cache")}, ::getuid());
    }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    QString Path(const char* name) const { return Path(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
    std::unique_ptr<ElevatedPlatformService> service_;
};

TEST_F(ElevatedPlatformServiceTest, FileMembersWorkInsideOurFoldersAndRefuseEverythingElse)
{
    ElevatedPlatformService& s = *service_;
    ASSERT_TRUE(QFile::link(Path("outside"), Path("data/escape")));
    WriteFile(Path("outside/secret.txt"), "secret");
    WriteFile(Path("data/in.txt"), "\xEF\xBB\xBFin");

    // Text forms: UTF-8 read without its byte-order mark, lines end in LF, other code pages refused.
    EXPECT_EQ(Await(s.ReadAllText(Path("data/in.txt"), std::nullopt)), QStringLiteral("in"));
    EXPECT_EQ(Await(s.ReadAllText(Path("data/in.txt"), 65001)), QStringLiteral("in"));
    EXPECT_EQ(Await(s.ReadAllText(Path("data/in.txt"), 936)), std::nullopt);
    EXPECT_TRUE(Await(s.WriteAllLines(Path("cache/lines.txt"), {QStringLiteral("a"), QStringLiteral("b")}, {})));
    EXPECT_EQ(ReadFile(Path("cache/lines.txt")), QByteArray("a\nb\n"));
    EXPECT_FALSE(Await(s.WriteAllText(Path("cache/cp.txt"), QStringLiteral("x"), 1252)));
    // A cancelled asynchronous call does nothing.
    EXPECT_FALSE(Await(s.WriteAllTextAsync(Path("cache/c.txt"), QStringLiteral("x"), {}, true)));
    EXPECT_FALSE(QFile::exists(Path("cache/c.txt")));
    EXPECT_TRUE(Await(s.WriteAllBytesAsync(Path("cache/b.bin"), QByteArray("\x00\x01", 2), false)));
    EXPECT_EQ(ReadFile(Path("cache/b.bin")), QByteArray("\x00\x01", 2));

    // Paths that lead out of the roots, by "..", by a link or plainly, are refused by every member.
    const QStringList outside{Path("outside/new.txt"), Path("data/../outside/new.txt"), Path("data/escape/new.txt"),
                              QStringLiteral("relative.txt"), Path("data")};
    for (const QString& path : outside) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(Await(s.WriteAllText(path, QStringLiteral("no"), {})));
        EXPECT_FALSE(Await(s.WriteAllLinesAsync(path, {QStringLiteral("no")}, {}, false)));
        EXPECT_FALSE(Await(s.CopyFile(Path("data/in.txt"), path, true)));
    }
    EXPECT_FALSE(QFile::exists(Path("outside/new.txt")));
    EXPECT_EQ(Await(s.ReadAllTextAsync(Path("data/escape/secret.txt"), {}, false)), std::nullopt);
    EXPECT_FALSE(Await(s.CopyFile(Path("data/escape/secret.txt"), Path("data/copied.txt"), true)));
    EXPECT_EQ(Await(s.RegexSearchFile(Path("data/escape/secret.txt"), QStringLiteral("s.*"))), std::nullopt);
    EXPECT_EQ(Await(s.RegexSearchFolder(Path("data/escape"), QStringLiteral("s.*"), QStringLiteral("*"))),
              std::nullopt);
    EXPECT_FALSE(Await(s.FileTryDelete(Path("data/escape/secret.txt"))));
    EXPECT_EQ(ReadFile(Path("outside/secret.txt")), QByteArray("secret"));

    // Copies: overwrite off keeps an existing target; a missing source copies nothing.
    WriteFile(Path("cache/target.txt"), "old");
    EXPECT_TRUE(Await(s.CopyFile(Path("data/in.txt"), Path("cache/target.txt"), false)));
    EXPECT_EQ(ReadFile(Path("cache/target.txt")), QByteArray("old"));
    EXPECT_TRUE(Await(s.CopyFile(Path("data/in.txt"), Path("cache/target.txt"), true)));
    EXPECT_EQ(ReadFile(Path("cache/target.txt")), QByteArray("\xEF\xBB\xBFin"));
    EXPECT_TRUE(Await(s.CopyFile(Path("data/missing.txt"), Path("cache/none.txt"), true)));
    EXPECT_FALSE(QFile::exists(Path("cache/none.txt")));
    // A missing destination folder is made inside a root, never outside one.
    EXPECT_TRUE(Await(s.CopyFile(Path("data/in.txt"), Path("cache/new/deeper/in.txt"), false)));
    EXPECT_EQ(ReadFile(Path("cache/new/deeper/in.txt")), QByteArray("\xEF\xBB\xBFin"));
    EXPECT_FALSE(Await(s.CopyFile(Path("data/in.txt"), Path("outside/made/in.txt"), false)));
    EXPECT_FALSE(QFileInfo::exists(Path("outside/made")));
    EXPECT_FALSE(Await(s.CopyFile(Path("data/in.txt"), Path("data/escape/made/in.txt"), false)));
    EXPECT_FALSE(QFileInfo::exists(Path("outside/made")));
}

TEST_F(ElevatedPlatformServiceTest, FolderCopyAndSearchStayInsideAndSkipLinks)
{
    ElevatedPlatformService& s = *service_;
    WriteFile(Path("outside/secret.txt"), "key=outside");
    WriteFile(Path("data/src/a.cfg"), "nothing here");
    WriteFile(Path("data/src/sub/b.cfg"), "key=inner");
    WriteFile(Path("data/src/c.txt"), "key=text");
    ASSERT_TRUE(QFile::link(Path("outside/secret.txt"), Path("data/src/link.cfg")));
    WriteFile(Path("cache/dst/a.cfg"), "kept");

    EXPECT_TRUE(Await(s.CopyFilesRecursive(Path("data/src"), Path("cache/dst"), false)));
    EXPECT_EQ(ReadFile(Path("cache/dst/a.cfg")), QByteArray("kept"));
    EXPECT_EQ(ReadFile(Path("cache/dst/sub/b.cfg")), QByteArray("key=inner"));
    EXPECT_FALSE(QFileInfo::exists(Path("cache/dst/link.cfg")));
    EXPECT_FALSE(Await(s.CopyFilesRecursive(Path("outside"), Path("cache/stolen"), true)));
    EXPECT_FALSE(Await(s.CopyFilesRecursive(Path("data/src"), Path("outside/dst"), true)));
    EXPECT_FALSE(QFileInfo::exists(Path("outside/dst")));

    // The first non-empty match among the folder's own files that fit the pattern; links skipped.
    EXPECT_EQ(Await(s.RegexSearchFolder(Path("data/src"), QStringLiteral("key=\\w+"), QStringLiteral("*.cfg"))),
              QString());
    EXPECT_EQ(Await(s.RegexSearchFolder(Path("data/src"), QStringLiteral("key=\\w+"), QStringLiteral("*.txt"))),
              QStringLiteral("key=text"));
    EXPECT_EQ(Await(s.RegexSearchFile(Path("data/src/sub/b.cfg"), QStringLiteral("key=(\\w+)"))),
              QStringLiteral("key=inner"));
    EXPECT_EQ(Await(s.RegexSearchFile(Path("data/src/sub/b.cfg"), QStringLiteral("("))), std::nullopt);
}

TEST_F(ElevatedPlatformServiceTest, RegistryIsTheUsersStandInAndRefusedWithoutIt)
{
    const QString path = QStringLiteral("HKLM\\Software\\Lumora:InstPath");
    EXPECT_TRUE(Await(service_->SetRegistryKey(path, Veyra::Common::RegistryView::Default, QStringLiteral("/opt/x"))));
    EXPECT_EQ(Await(service_->ReadRegistryKey(path, Veyra::Common::RegistryView::Default)), QStringLiteral("/opt/x"));
    EXPECT_TRUE(QFileInfo::exists(Path("data/Registry/HKLM.64.json")));
    EXPECT_TRUE(Await(service_->DeleteRegistryKey(path, Veyra::Common::RegistryView::Default)));
    EXPECT_EQ(Await(service_->ReadRegistryKey(path, Veyra::Common::RegistryView::Default)), std::nullopt);

    // Roots that the user does not own are no roots: nothing to keep a registry in.
    ElevatedPlatformService foreign({Path("data")}, ::getuid() + 1);
    EXPECT_FALSE(Await(foreign.SetRegistryKey(path, Veyra::Common::RegistryView::Default, QStringLiteral("v"))));
    EXPECT_FALSE(Await(foreign.WriteAllText(Path("data/x.txt"), QStringLiteral("v"), {})));
    Veyra::Common::Registry::SetStoreDirectory({});
    Veyra::Common::Registry::SetSteamRegistryFile({});
}

TEST_F(ElevatedPlatformServiceTest, WhatIsNotThisServicesToDoIsRefusedWithAnExplicitFailure)
{
    ElevatedPlatformService& s = *service_;
    EXPECT_ANY_THROW(Await(s.IsCertificateInstalled(QByteArray("cert"))));
    EXPECT_ANY_THROW(Await(s.InstallRootCertificate(QByteArray("cert"))));
    EXPECT_FALSE(Await(s.SetBootAutoStart(true, QStringLiteral("Lumora"), std::nullopt)));

    // The registry script is not imported (no registry editor here), but the proxy flags are kept,
    // and only for the exact values.
    EXPECT_EQ(Await(s.StartProcessRegeditCoreIPCAsync(QStringLiteral("SetAsSystemProxyAsync"), QStringLiteral("true"),
                                                      QStringLiteral("REGEDIT4"), 0)),
              std::nullopt);
    EXPECT_FALSE(s.SystemProxyFlag());
    Await(s.StartProcessRegeditCoreIPCAsync(QStringLiteral("SetAsSystemProxyAsync"), QStringLiteral("True"), {}, 0));
    Await(s.StartProcessRegeditCoreIPCAsync(QStringLiteral("SetAsSystemPACProxyAsync"), QStringLiteral("True"), {}, 0));
    EXPECT_TRUE(s.SystemProxyFlag());
    EXPECT_TRUE(s.SystemPacProxyFlag());

    // The update hand-over keeps a SHA-256 or SHA-384 digest of a folder of ours only.
    EXPECT_FALSE(Await(s.SetUpdatePackageInfo(Path("outside/pkg"), QByteArray(32, 'a'))));
    EXPECT_FALSE(Await(s.SetUpdatePackageInfo(Path("cache/pkg"), QByteArray(3, 'a'))));
    EXPECT_TRUE(Await(s.SetUpdatePackageInfo(Path("cache/pkg"), QByteArray(48, 'b'))));
    EXPECT_TRUE(Await(s.SetUpdatePackageInfo(Path("cache/pkg"), QByteArray(32, 'a'))));
    ASSERT_TRUE(s.PendingUpdatePackage());
    EXPECT_EQ(s.PendingUpdatePackage()->first, QFileInfo(Path("cache")).canonicalFilePath() + QStringLiteral("/pkg"));

    // Shortcuts only in our folders.
    EXPECT_TRUE(Await(s.CreateShortcut(Path("data/game.lnk"), QStringLiteral("/usr/bin/true"), {}, {}, {}, {}, {})));
    EXPECT_TRUE(QFileInfo::exists(Path("data/game.desktop")));
    EXPECT_FALSE(
        Await(s.CreateShortcut(Path("outside/game.lnk"), QStringLiteral("/usr/bin/true"), {}, {}, {}, {}, {})));
    EXPECT_FALSE(QFileInfo::exists(Path("outside/game.desktop")));
}

QByteArray StartParameters(const std::string& program, std::vector<std::string> arguments, std::string text = {})
{
    Veyra::Common::ProcessStartInfoPackable parameters;
    parameters.FileName = program;
    parameters.ArgumentList = std::move(arguments);
    if (!text.empty()) {
        parameters.Arguments = text;
    }
    const std::vector<std::byte> bytes = Veyra::Common::CompactSerializer::Serialize(parameters);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST_F(ElevatedPlatformServiceTest, StartsOnlyOurOwnProgramsAndEndsNoProcessByName)
{
    ElevatedPlatformService& s = *service_;
    // Another program, an argument text and unreadable parameters start nothing.
    EXPECT_EQ(Await(s.StartProcessAsAdministratorAsync(StartParameters("/bin/sh", {"-c", "true"}))), std::nullopt);
    EXPECT_EQ(Await(s.StartProcessAsAdministratorAsync(QByteArray("\x15garbage"))), std::nullopt);

    // A uniquely named program of the test's, allowed for the test, is started with its argument
    // vector and then ended by its name.
    const QString program = Path("data/lmr-kill-target");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(Await(s.StartProcessAsAdministratorAsync(StartParameters(program.toStdString(), {"1000"}))),
              std::nullopt);
    s.AllowProgramForTesting(QFileInfo(program).canonicalFilePath());
    EXPECT_EQ(Await(s.StartProcessAsAdministratorAsync(StartParameters(program.toStdString(), {}, "1000"))),
              std::nullopt);
    const auto pid = Await(s.StartProcessAsAdministratorAsync(StartParameters(program.toStdString(), {"1000"})));
    ASSERT_TRUE(pid && *pid > 0);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(QStringLiteral("/proc/%1").arg(*pid)); }, 10000));

    // Nothing is ended because of its name, not even a program of ours.
    EXPECT_EQ(Await(s.KillProcesses({QStringLiteral("lmr-kill-target")})), std::nullopt);
    EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/%1").arg(*pid)));
    ASSERT_EQ(::kill(static_cast<pid_t>(*pid), SIGKILL), 0);
}

class CpuSchedulingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        child_.start(QStringLiteral("/bin/cat"), QStringList{});
        ASSERT_TRUE(child_.waitForStarted(10000));
        pid_ = child_.processId();
    }
    void TearDown() override
    {
        child_.closeWriteChannel();
        child_.waitForFinished(10000);
    }
    CpuSchedulingRequest Request() const
    {
        CpuSchedulingRequest request;
        request.ProcessId = static_cast<std::int32_t>(pid_);
        request.CreationTime = CpuScheduling::ProcessCreationTime(pid_);
        return request;
    }

    QProcess child_;
    qint64 pid_ = 0;
};

TEST_F(CpuSchedulingTest, AppliesPriorityAndAffinityAndPutsThemBack)
{
    ASSERT_GT(CpuScheduling::ProcessCreationTime(pid_), 116444736000000000LL);
    EXPECT_EQ(CpuScheduling::ProcessCreationTime(pid_), CpuScheduling::ProcessCreationTime(pid_));

    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x4000; // below normal
    request.AffinityMask = 1;
    request.EfficiencyMode = 1;
    // Power throttling does not exist here: refused as a whole, nothing changed.
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::NotSupported);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0);
    request.EfficiencyMode = -1;
    ASSERT_EQ(CpuScheduling::Apply(request, ::getuid(), 0), CpuScheduling::Success);
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 10);
    EXPECT_EQ(::sched_getscheduler(static_cast<pid_t>(pid_)), SCHED_OTHER);
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid_), sizeof(set), &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(0, &set));

    CpuSchedulingRequest reset = Request();
    reset.Reset = true;
    if (::geteuid() == 0) {
        ASSERT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::Success);
        EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0);
        ASSERT_EQ(::sched_getaffinity(static_cast<pid_t>(pid_), sizeof(set), &set), 0);
        EXPECT_GE(CPU_COUNT(&set), 1);
    } else {
        // Going back up needs rights this user lacks: the caller is told to ask the elevated side.
        EXPECT_EQ(CpuScheduling::Apply(reset, ::getuid(), 0), CpuScheduling::AccessDenied);
    }
}

TEST_F(CpuSchedulingTest, RefusesOtherProcessesAndBadArguments)
{
    struct Case {
        const char* name;
        std::function<void(CpuSchedulingRequest&)> change;
        std::optional<unsigned> owner;
        std::int32_t result;
    };
    const std::int64_t self = ::getpid();
    const Case cases[] = {
        {"creation time of another process", [](CpuSchedulingRequest& r) { r.CreationTime += 10000000; }, ::getuid(),
         CpuScheduling::OtherProcess},
        {"no creation time", [](CpuSchedulingRequest& r) { r.CreationTime = 0; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"unknown priority class", [](CpuSchedulingRequest& r) { r.PriorityClass = 0x21; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"efficiency mode out of range", [](CpuSchedulingRequest& r) { r.EfficiencyMode = 3; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"memory priority out of range", [](CpuSchedulingRequest& r) { r.MemoryPriority = 6; }, ::getuid(),
         CpuScheduling::InvalidArguments},
        {"a CPU the system lacks", [](CpuSchedulingRequest& r) { r.AffinityMask = std::uint64_t{1} << 63; }, ::getuid(),
         CpuScheduling::BadAffinity},
        {"another user's process", [](CpuSchedulingRequest&) {}, ::getuid() + 1, CpuScheduling::Refused},
        {"init", [](CpuSchedulingRequest& r) { r.ProcessId = 1; }, std::nullopt, CpuScheduling::Refused},
        {"this process",
         [self](CpuSchedulingRequest& r) {
             r.ProcessId = static_cast<std::int32_t>(self);
             r.CreationTime = CpuScheduling::ProcessCreationTime(self);
         },
         std::nullopt, CpuScheduling::Refused},
    };
    for (const Case& c : cases) {
        CpuSchedulingRequest request = Request();
        request.PriorityClass = 0x40;
        c.change(request);
        EXPECT_EQ(CpuScheduling::Apply(request, c.owner, 0), c.result) << c.name;
    }
    CpuSchedulingRequest request = Request();
    request.PriorityClass = 0x40;
    EXPECT_EQ(CpuScheduling::Apply(request, ::getuid(), pid_), CpuScheduling::Refused) << "the protected process";
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(pid_)), 0) << "nothing was changed";
}

} // namespace
} // namespace Veyra::Zentrix::Client
