// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/CompletionAction.h"
#include "host/platform/DesktopOperations.h"
#include "host/platform/SystemSessionEnding.h"

#include "AwaitTask.h"
#include "PrivateBus.h"
#include "QtTestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;

// Tests the desktop side of the platform layer: power and session actions, shutdown notice, folder
// choice, colour scheme and starting a program as another user. The logind tests put a scripted
// object under logind's name on a private bus, run an operation from a second connection and
// compare the recorded calls, so the machine running them is not powered off or locked. The
// remaining tests call static functions of DesktopOperations against temporary directories, the
// gsettings tool or a child process, and need no bus.
TEST(DesktopOperationsTest, PowerActionsGoToLogindAndItsRefusalIsReported)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    LumoraTest::ScriptedBusObject logind(QStringLiteral("org.freedesktop.login1.Manager"));
    // Hibernate alone is refused with a D-Bus error; other calls get an empty reply. That
    // separates the two results: an answered call must give true, a refused one false.
    logind.reply = [](const QDBusMessage& message) {
        return message.member() == QLatin1String("Hibernate")
                   ? message.createErrorReply(QStringLiteral("org.freedesktop.login1.SleepVerbNotSupported"),
                                              QStringLiteral("Not enough swap space for hibernation"))
                   : message.createReply();
    };
    ASSERT_TRUE(
        bus.Serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
    DesktopOperations operations(bus.Connect(QStringLiteral("caller")));

    EXPECT_TRUE(Await(operations.SystemShutdownAsync(0)));
    EXPECT_TRUE(Await(operations.SystemSleepAsync(0)));
    EXPECT_FALSE(Await(operations.SystemHibernateAsync(0)));
    // The refused call is recorded as well, so three operations make three entries. The assertion
    // is fatal because the lines below index into the list.
    ASSERT_EQ(logind.received.size(), 3U);
    EXPECT_EQ(logind.received[0].member, QStringLiteral("PowerOff"));
    EXPECT_EQ(logind.received[0].arguments, QVariantList{false}) << "never interactive";
    EXPECT_EQ(logind.received[1].member, QStringLiteral("Suspend"));
    EXPECT_EQ(logind.received[2].member, QStringLiteral("Hibernate"));
}

TEST(DesktopOperationsTest, LockAndLogOutActOnTheCallersOwnSession)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    // No reply function is set here, yet both operations must succeed, so the test relies on
    // ScriptedBusObject answering by itself.
    LumoraTest::ScriptedBusObject logind(QStringLiteral("org.freedesktop.login1.Manager"));
    ASSERT_TRUE(
        bus.Serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
    DesktopOperations operations(bus.Connect(QStringLiteral("caller")));

    EXPECT_TRUE(Await(operations.SystemLockAsync(0)));
    EXPECT_TRUE(Await(operations.SystemLogoutAsync(0)));
    ASSERT_EQ(logind.received.size(), 2U);
    EXPECT_EQ(logind.received[0].member, QStringLiteral("LockSession"));
    EXPECT_EQ(logind.received[0].arguments, QVariantList{QString()}) << "the caller's session";
    EXPECT_EQ(logind.received[1].member, QStringLiteral("TerminateSession"));
    EXPECT_EQ(logind.received[1].arguments, QVariantList{QString()});
}

TEST(DesktopOperationsTest, EachDownloadCompletionActionReachesLogindAsItself)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    LumoraTest::ScriptedBusObject logind(QStringLiteral("org.freedesktop.login1.Manager"));
    ASSERT_TRUE(
        bus.Serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
    DesktopOperations operations(bus.Connect(QStringLiteral("completion-action")));
    // Pairs an action with the logind method it must end in. The table is written by hand: a new
    // action needs a row here and a higher count at the end of the test.
    const std::pair<DownloadCompleteAction, const char*> expected[] = {
        {DownloadCompleteAction::Sleep, "Suspend"},           {DownloadCompleteAction::Hibernate, "Hibernate"},
        {DownloadCompleteAction::Shutdown, "PowerOff"},       {DownloadCompleteAction::Lock, "LockSession"},
        {DownloadCompleteAction::Logout, "TerminateSession"},
    };
    for (const auto& [chosen, member] : expected) {
        EXPECT_TRUE(LumoraTest::Await(RunCompletionActionThroughLogind(operations, chosen)));
        ASSERT_FALSE(logind.received.empty());
        EXPECT_EQ(logind.received.back().member, QString::fromLatin1(member));
    }
    // The loop looks at the last call only. The total shows that no action sent a second one, such
    // as a PowerOff ahead of its Suspend.
    EXPECT_EQ(logind.received.size(), 5u);
}

TEST(DesktopOperationsTest, SessionEndingFollowsLogindAlone)
{
    LumoraTest::PrivateBus bus;
    ASSERT_TRUE(bus.IsRunning());
    bool preparing = false;
    // PreparingForShutdown is a property, so the object answers on the standard Properties
    // interface, where argument 1 of Get is the property's name. The value has to be wrapped in a
    // QDBusVariant because Get returns a variant.
    LumoraTest::ScriptedBusObject properties(QStringLiteral("org.freedesktop.DBus.Properties"));
    properties.reply = [&](const QDBusMessage& message) {
        return message.arguments().value(1).toString() == QLatin1String("PreparingForShutdown")
                   ? message.createReply(QVariant::fromValue(QDBusVariant(preparing)))
                   : message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property"));
    };
    ASSERT_TRUE(
        bus.Serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &properties));
    SystemSessionEnding ending(bus.Connect(QStringLiteral("caller")));
    EXPECT_FALSE(Await(ending.RefreshAsync()));
    // The reply function holds this flag by reference, so changing it alters the next answer
    // without setting the object up again.
    preparing = true;
    EXPECT_TRUE(Await(ending.RefreshAsync()));
    EXPECT_TRUE(ending.IsSystemShuttingDown());
    preparing = false;
    // The state must be back to false here, so that the shutdown state checked further down can
    // come from the signal alone.
    EXPECT_FALSE(Await(ending.RefreshAsync()));

    int handled = 0;
    ASSERT_TRUE(ending.SetSystemSessionEnding([&] { ++handled; }));
    const auto signal = [](const QString& connection, bool start) {
        QDBusMessage message = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                          QStringLiteral("org.freedesktop.login1.Manager"),
                                                          QStringLiteral("PrepareForShutdown"));
        message << start;
        QDBusConnection(connection).send(message);
    };
    // The same signal from anyone but logind is not taken; the daemon has it before logind's
    // once the stranger's own call has come back.
    QDBusConnection stranger = bus.Connect(QStringLiteral("stranger"));
    signal(QStringLiteral("stranger"), true);
    // A blocking round trip on the stranger's connection: when it returns, the daemon has already
    // taken the signal sent before it.
    ASSERT_TRUE(stranger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());
    // Sent while no shutdown is under way, so it must not run the handler. Of the three signals,
    // just the next one counts: handled ends at 1.
    signal(QStringLiteral("server-org.freedesktop.login1"), false);
    signal(QStringLiteral("server-org.freedesktop.login1"), true);
    ASSERT_TRUE(WaitUntil([&] { return handled > 0; }, 10000));
    // Delivers whatever is still queued, so that an unwanted second run of the handler would be
    // counted before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(ending.IsSystemShuttingDown());
    // Called off again.
    signal(QStringLiteral("server-org.freedesktop.login1"), false);
    EXPECT_TRUE(WaitUntil([&] { return !ending.IsSystemShuttingDown(); }, 10000));
    // Calling the shutdown off clears the state but does not run the handler again.
    EXPECT_EQ(handled, 1);
}

TEST(DesktopOperationsTest, OpenFolderOpensTheFolderTheFilesFolderOrTheParent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QFile file(dir.path() + QStringLiteral("/sub/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString sub = dir.path() + QStringLiteral("/sub");
    // An existing folder is opened itself, a file gives the folder it lies in, and a missing file
    // still gives its parent if that exists. The search goes up one level only: for
    // /gone/missing.txt the result is nullopt although the directory above gone exists.
    EXPECT_EQ(DesktopOperations::FolderToOpen(sub), sub);
    EXPECT_EQ(DesktopOperations::FolderToOpen(sub + QStringLiteral("/a.txt")), sub);
    EXPECT_EQ(DesktopOperations::FolderToOpen(sub + QStringLiteral("/missing.txt")), sub);
    EXPECT_EQ(DesktopOperations::FolderToOpen(dir.path() + QStringLiteral("/gone/missing.txt")), std::nullopt);
    EXPECT_EQ(DesktopOperations::FolderToOpen(QString()), std::nullopt);
}

TEST(DesktopOperationsTest, ColourSchemeOfTheDesktop)
{
    // gsettings prints the value in single quotes with a newline after it, so the parser has to
    // accept both. The value 'default' counts as light, while text that is no known value, such as
    // an error message, gives Unknown.
    EXPECT_EQ(DesktopOperations::ParseColorScheme(QStringLiteral("'prefer-dark'\n")), LightOrDark::Dark);
    EXPECT_EQ(DesktopOperations::ParseColorScheme(QStringLiteral("'prefer-light'")), LightOrDark::Light);
    EXPECT_EQ(DesktopOperations::ParseColorScheme(QStringLiteral("'default'")), LightOrDark::Light);
    EXPECT_EQ(DesktopOperations::ParseColorScheme(QStringLiteral("No such key")), LightOrDark::Unknown);

    QTemporaryDir config;
    // The keyfile backend keeps settings in a file below XDG_CONFIG_HOME, so the write goes to the
    // temporary directory and not to the user's own settings. Both variables must be set before
    // gsettings starts, because a child process takes its environment at that moment.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QProcess set;
    set.start(QStringLiteral("gsettings"), {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                                            QStringLiteral("color-scheme"), QStringLiteral("'prefer-dark'")});
    // Needs the gsettings tool and the org.gnome.desktop.interface schema on the machine; without
    // them the test fails here or at the exit code.
    ASSERT_TRUE(set.waitForFinished(10000));
    ASSERT_EQ(set.exitCode(), 0);
    EXPECT_EQ(DesktopOperations::IsLightOrDarkTheme(), LightOrDark::Dark);
}

TEST(DesktopOperationsTest, StartAsUserDropsRootRights)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can start a program as another user";
    }
    QTemporaryDir dir;
    // QTemporaryDir makes a directory that its owner alone can enter. The child runs as user 65534
    // and must create its output file there, so the directory is opened to everyone.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::Permissions(0x7777)));
    const QString out = dir.path() + QStringLiteral("/ids");
    // After -c and the script, sh becomes $0 and the output path $1, so the path needs no quoting
    // inside the script.
    const auto pid = DesktopOperations::StartAsUser(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo $(id -u) $(id -g) $HOME > \"$1\""), QStringLiteral("sh"), out},
        65534);
    ASSERT_TRUE(pid);
    // The program runs on its own after StartAsUser returns. The shell creates the file empty
    // before echo writes to it, so the wait is for content and not for existence.
    ASSERT_TRUE(WaitUntil([&] { return QFile(out).size() > 0; }, 10000));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
    // User id, group id and HOME, separated by spaces. An unset HOME would leave two parts after
    // trimming, so this also checks that HOME was given.
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], "65534");
    // The group depends on the machine's user database, so the test only demands that it is no
    // longer root's.
    EXPECT_NE(ids[1], "0");
}

} // namespace
} // namespace Veyra::Zentrix::Client
