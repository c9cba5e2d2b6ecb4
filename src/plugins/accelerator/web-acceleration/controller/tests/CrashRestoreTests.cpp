// SPDX-License-Identifier: GPL-3.0-or-later
// A controller killed while it steers: a child process (this test program, in its child role)
// starts acceleration and is killed; the next controller finds the journal and restores the
// hosts file and the desktop proxy settings.
#include "ControllerFixture.h"
#include "NestingCases.h"

#include <QEventLoop>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace ControllerTest {
namespace {

const char* const ChildDirVariable = "LUMORA_CONTROLLER_CHILD_DIR";
const char* const ChildModeVariable = "LUMORA_CONTROLLER_CHILD_MODE";

// The child role: steer in the given mode, say so on standard output, then run until it is killed.
class SteeringChild final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QByteArray dir = qgetenv(ChildDirVariable);
        if (dir.isEmpty()) {
            return;
        }
        World world(QString::fromLocal8Bit(dir));
        ProxySettings::ProxyMode().SetValue(*ParseProxyMode(qgetenv(ChildModeVariable).toStdString()));
        if (!world.Connect()) {
            std::_Exit(3);
        }
        ProxyService& service = world.Make();
        Await(service.InitializeAsync());
        Await(service.StartOrStopProxyService(true));
        std::printf(service.ProxyStatus() ? "steered\n" : "failed\n");
        std::fflush(stdout);
        // Events go on (the hosts file's watches among them) until the kill.
        QEventLoop loop;
        loop.exec();
        std::_Exit(4);
    }
};

[[maybe_unused]] ::testing::Environment* const Child = ::testing::AddGlobalTestEnvironment(new SteeringChild);

QString ProxyValue(const char* schema, const char* key)
{
    return GSettings({QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
}

// This test program in its child role, killed at the end of the scope at the latest.
struct SteeringChildProcess {
    QProcess Process;

    ~SteeringChildProcess()
    {
        Process.kill();
        Process.waitForFinished(10000);
    }

    // Starts it steering in `mode` on the world in `folder`; what it said once it said whether it
    // steers, or ended.
    QByteArray Start(const QString& folder, const char* mode)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ChildDirVariable), folder);
        environment.insert(QLatin1String(ChildModeVariable), QLatin1String(mode));
        Process.setProcessEnvironment(environment);
        Process.setProcessChannelMode(QProcess::SeparateChannels);
        // The child role runs in the test environment's set-up, before this (trivial) test.
        Process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=HostsSteeringPlanTest.*")});
        if (!Process.waitForStarted(10000)) {
            return "not started: " + Process.errorString().toUtf8();
        }
        QByteArray said;
        WaitUntil(
            [&] {
                said += Process.readAllStandardOutput();
                return said.contains("steered\n") || said.contains("failed\n") ||
                       Process.state() == QProcess::NotRunning;
            },
            30000);
        return said;
    }
};

TEST(CrashRestoreTest, KilledWhileSteeredIsRestoredByTheNextStart)
{
    for (const char* mode : {"Hosts", "PAC", "System"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto world = std::make_unique<World>(dir.path());
        GSettings({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy.http"), QStringLiteral("host"),
                   QStringLiteral("'corp.example'")});
        ASSERT_EQ(ProxyValue("org.gnome.system.proxy.http", "host"), QStringLiteral("'corp.example'"));

        SteeringChildProcess child;
        const QByteArray said = child.Start(dir.path(), mode);
        ASSERT_TRUE(said.contains("steered")) << said.toStdString();
        if (QLatin1String(mode) == QLatin1String("Hosts")) {
            EXPECT_NE(ReadFile(world->Path("hosts")), HostsBefore);
        } else {
            EXPECT_NE(ProxyValue("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
        }
        child.Process.kill();
        ASSERT_TRUE(child.Process.waitForFinished(10000));

        ProxyService& next = world->Make();
        EXPECT_TRUE(Await(next.RestoreLeftoverSteeringAsync()));
        EXPECT_EQ(ReadFile(world->Path("hosts")), HostsBefore);
        EXPECT_EQ(ProxyValue("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
        EXPECT_EQ(ProxyValue("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("''"));
        EXPECT_EQ(ProxyValue("org.gnome.system.proxy.http", "host"), QStringLiteral("'corp.example'"));
        EXPECT_FALSE(QFile::exists(world->Path("data/SteeringJournal.json")));
        EXPECT_TRUE(next.RestoredSteering().startsWith(QStringLiteral("restored")))
            << next.RestoredSteering().toStdString();
        // Nothing is left for the start after that.
        EXPECT_FALSE(Await(next.RestoreLeftoverSteeringAsync()));
    }
}

// A line the person adds for a routed name while routing runs, kept aside by the helper: the
// program and its helper killed, every marker then deleted, the next start puts it back.
TEST(CrashRestoreTest, ALineKeptAsideWhileRoutingRanComesBackAfterAKillOfBoth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto world = std::make_unique<World>(dir.path());
    SteeringChildProcess child;
    const QByteArray said = child.Start(dir.path(), "Hosts");
    ASSERT_TRUE(said.contains("steered")) << said.toStdString();

    const QString hosts = world->Path("hosts");
    const QByteArray mine = "10.1.1.1 www.steamcommunity.com\n";
    WriteFile(hosts, HostsBefore + mine + ReadFile(hosts).mid(HostsBefore.size()));
    const QByteArray keptAside = QByteArray("\n#4 ").append(mine);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(hosts).contains(keptAside); }, 30000)) << ReadFile(hosts).data();
    child.Process.kill();
    ASSERT_TRUE(child.Process.waitForFinished(10000));
    QByteArray tidied = ReadFile(hosts);
    for (const char* marker :
         {"# Lumora Start\n", "# Lumora End\n", "# Lumora Backup Start\n", "# Lumora Backup End\n"}) {
        ASSERT_TRUE(tidied.contains(marker)) << tidied.data();
        tidied.replace(marker, "");
    }
    WriteFile(hosts, tidied);

    ProxyService& next = world->Make();
    EXPECT_TRUE(Await(next.RestoreLeftoverSteeringAsync()));
    EXPECT_EQ(ReadFile(hosts).toStdString(), QByteArray(HostsBefore).append(mine).toStdString());
}

TEST(SteeringJournalTest, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // The nesting sits in a member no reader uses.
    for (const auto& c : LumoraTest::NestingCases) {
        const std::string text = R"({"mode":"PAC","extra":)" + LumoraTest::NestedLists(c.levels) + "}";
        QString error;
        const auto record = SteeringJournal::Parse(text, &error);
        EXPECT_EQ(record.has_value(), c.read) << c.levels;
        if (!c.read) {
            EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << c.levels << ": " << error.toStdString();
        }
    }
}

TEST(SteeringJournalTest, ADamagedJournalIsReportedAndKept)
{
    QTemporaryDir dir;
    const SteeringJournal journal(dir.filePath(QStringLiteral("j.json")));
    QString error;
    EXPECT_FALSE(journal.Read(&error));
    EXPECT_TRUE(error.isEmpty());
    WriteFile(journal.Path(), "{\"mode\": 7");
    EXPECT_FALSE(journal.Read(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("damaged")));
    EXPECT_TRUE(journal.Exists());
    // A process id beyond any whole number the journal can hold is damage too.
    for (const char* pid : {"4.4e40", "1.5", "44444444444444444444444444444444444444444"}) {
        error.clear();
        WriteFile(journal.Path(), QByteArray("{\"mode\":\"PAC\",\"pid\":") + pid + "}");
        EXPECT_FALSE(journal.Read(&error)) << pid;
        EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << pid;
    }
    SteeringRecord record;
    record.Mode = ProxyMode::PAC;
    record.ProxyCaptured = true;
    record.ProxySettings[QStringLiteral("org.gnome.system.proxy mode")] = QStringLiteral("'none'");
    record.HostsEntries[QStringLiteral("store.example")] = QStringLiteral("127.0.0.1");
    record.HostsBackups =
        QStringList{QStringLiteral("#2 1.2.3.4 store.example"), QStringLiteral("#2 ::1 store.example")};
    ASSERT_TRUE(journal.Write(record, &error)) << error.toStdString();
    const auto read = journal.Read(&error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Mode, ProxyMode::PAC);
    EXPECT_EQ(read->ProxySettings, record.ProxySettings);
    EXPECT_EQ(read->HostsEntries, record.HostsEntries);
    EXPECT_EQ(read->HostsBackups, record.HostsBackups);

    // Entries too many for the journal's read cap are left out, never a journal that cannot be
    // read back.
    for (int i = 0; i < 60'000; ++i) {
        record.HostsEntries[QStringLiteral("n%1.").arg(i) + QString(150, u'x') + QStringLiteral(".example")] =
            QStringLiteral("127.0.0.1");
    }
    ASSERT_TRUE(journal.Write(record, &error)) << error.toStdString();
    const auto large = journal.Read(&error);
    ASSERT_TRUE(large) << error.toStdString();
    EXPECT_TRUE(large->HostsEntries.empty());
    EXPECT_TRUE(large->HostsBackups.isEmpty());
    EXPECT_EQ(large->ProxySettings, record.ProxySettings);
}

} // namespace
} // namespace ControllerTest
