// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the change-notifying app: what each change raises, the idle child as a real child
// process (with a grandchild that must end with it), the mount point and the name order.
#include "steam-client/local/SteamAppObject.h"
#include "steam-client/service/IdleWorkerLocks.h"

#include "common/base/system/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Veyra::SteamClient;

namespace {

// Counts the signals of one object by name.
struct Signals {
    // A name is listed only once its signal has fired, so an empty map means that nothing was
    // raised.
    std::map<std::string, int> count;
    explicit Signals(SteamAppObject& app)
    {
        // Each connection keeps a pointer to this Signals, which must therefore stay where it is
        // and outlive the app's emissions. The app is also the context object, so its end removes
        // the connections.
        const auto on = [this, &app](auto signal, const char* name) {
            QObject::connect(&app, signal, &app, [this, name] { ++count[name]; });
        };
        on(&SteamAppObject::NameChanged, "Name");
        on(&SteamAppObject::SortAsChanged, "SortAs");
        on(&SteamAppObject::DisplayNameChanged, "DisplayName");
        on(&SteamAppObject::LaunchItemsChanged, "LaunchItems");
        on(&SteamAppObject::IsEditedChanged, "IsEdited");
        on(&SteamAppObject::SizeOnDiskChanged, "SizeOnDisk");
        on(&SteamAppObject::ProcessChanged, "Process");
    }
    // Hands the counts over and leaves the map empty, so a check sees just what was raised since
    // the previous Take.
    std::map<std::string, int> Take() { return std::exchange(count, {}); }
};

SteamApp NamedApp(std::uint32_t id, std::string name)
{
    SteamApp app;
    app.AppId = id;
    app.SetName(std::move(name));
    return app;
}

} // namespace

TEST(SteamAppObject, ChangesRaiseTheirNames)
{
    SteamApp base = NamedApp(70, "Half-Life");
    base.LocalizedNames.Set("german", "Halbes Leben");
    SteamAppObject app(std::move(base));
    Signals raised(app);
    using Counts = std::map<std::string, int>;

    app.SetName("Half-Life");
    EXPECT_EQ(raised.Take(), Counts{});
    app.SetSortAs("hl");
    EXPECT_EQ(raised.Take(), (Counts{{"SortAs", 1}}));
    app.SetName("HL"); // a new name also resets the sort name
    EXPECT_EQ(raised.Take(), (Counts{{"Name", 1}, {"DisplayName", 1}, {"SortAs", 1}}));
    EXPECT_EQ(app.App().SortAs, "HL");
    app.SetSizeOnDisk(5);
    // The second call sets the value already held and raises nothing, hence a count of 1 and not
    // 2.
    app.SetSizeOnDisk(5);
    EXPECT_EQ(raised.Take(), (Counts{{"SizeOnDisk", 1}}));

    // The language is static and shared by the process's objects, so the last step of the test
    // sets "english" for the tests that follow.
    SteamAppObject::SetCurrentSteamLanguage("german");
    EXPECT_EQ(app.DisplayName(), QStringLiteral("Halbes Leben"));
    SteamAppEdit edit;
    edit.Name = "Mine";
    edit.LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(
        std::vector<SteamLaunchEdit>{{std::nullopt, std::string("run.sh"), std::nullopt, std::nullopt, std::nullopt}});
    app.ApplyAppInfoEdit(edit);
    EXPECT_EQ(raised.Take(), (Counts{{"Name", 1}, {"LaunchItems", 1}, {"IsEdited", 1}, {"DisplayName", 1}}));
    EXPECT_EQ(app.DisplayName(), QStringLiteral("Mine")); // an edited name hides the localised ones
    // An empty edit takes the previous one back. The name returns to "HL", the one SetName gave
    // before the edit, and not to the "Half-Life" the object was built with.
    app.ApplyAppInfoEdit(SteamAppEdit{});
    EXPECT_EQ(raised.Take(), (Counts{{"Name", 1}, {"LaunchItems", 1}, {"IsEdited", 1}, {"DisplayName", 1}}));
    EXPECT_FALSE(app.IsEdited());
    EXPECT_EQ(app.App().Name, "HL");
    SteamAppObject::SetCurrentSteamLanguage("english");
}

TEST(SteamAppObject, IdleChildStartsTogglesAndEndsWithItsGroup)
{
    // Orphans of the child come back to this process, so the grandchild can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::vector<std::uint32_t> started;
    SteamAppObject::SetIdleLauncher([&started](std::uint32_t appId) {
        started.push_back(appId);
        auto process = std::make_unique<QProcess>();
        process->setProgram(QStringLiteral("/bin/sh"));
        // The shell puts a sleep in the background, prints its pid and waits; that sleep is the
        // grandchild whose end is checked below.
        process->setArguments({QStringLiteral("-c"), QStringLiteral("sleep 1000 & echo $!; wait")});
        // Runs in the child before the shell does: the shell leads a new process group that the
        // sleep inherits, so a signal to the group reaches both and leaves the test process out.
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start();
        EXPECT_TRUE(process->waitForStarted());
        return process;
    });
    SteamAppObject app(NamedApp(570, "Dota"));
    Signals raised(app);

    QProcess* running = app.SetIdleProcessRunning(std::nullopt);
    ASSERT_NE(running, nullptr);
    // Indexing the taken map gives 0 for a signal that has not fired, so the same form checks for
    // one and for none.
    EXPECT_EQ(raised.Take()["Process"], 1);
    ASSERT_TRUE(running->waitForReadyRead(10000));
    const pid_t grandchild = static_cast<pid_t>(running->readLine().trimmed().toInt());
    // Text that is no number converts to 0, and waitpid with 0 would wait for some other child;
    // the test stops here instead.
    ASSERT_GT(grandchild, 0);

    EXPECT_EQ(app.SetIdleProcessRunning(true), running); // already running: same, no notification
    EXPECT_EQ(raised.Take()["Process"], 0);
    EXPECT_EQ(started, std::vector<std::uint32_t>{570});

    EXPECT_EQ(app.SetIdleProcessRunning(std::nullopt), nullptr);
    EXPECT_EQ(raised.Take()["Process"], 1);
    EXPECT_EQ(app.Process(), nullptr);
    int status = 0;
    ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild); // ended with its parent's group
    // The sleep would have run for 1000 seconds, so an end by signal shows that it was killed and
    // did not simply finish.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(app.SetIdleProcessRunning(false), nullptr);
    EXPECT_EQ(raised.Take()["Process"], 0);

    // The launcher holds a reference to the local list of started ids, so it has to go before the
    // test returns.
    SteamAppObject::SetIdleLauncher({});
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_EQ(SteamAppObject::IdleArguments(570),
              (QStringList{QStringLiteral("-clt"), QStringLiteral("app"), QStringLiteral("-silence"),
                           QStringLiteral("-id"), QStringLiteral("570")}));
    // Both 0 and 7 give "-silence": a mode without a switch of its own falls back to it. The
    // switch is argument 2, behind two others.
    const std::pair<int, const char*> modes[] = {
        {1, "-achievement"}, {2, "-cloudmanager"}, {0, "-silence"}, {7, "-silence"}};
    for (const auto& [mode, modeSwitch] : modes)
        EXPECT_EQ(SteamAppObject::ChildArguments(570, mode).at(2), QLatin1String(modeSwitch)) << mode;
}

TEST(SteamAppObject, MountPointAndNameOrder)
{
    EXPECT_EQ(MountPointOf(""), std::nullopt);
    EXPECT_EQ(MountPointOf("relative/dir"), std::nullopt);
    EXPECT_EQ(MountPointOf("/"), "/");
    EXPECT_EQ(MountPointOf("/proc/self"), "/proc");
    const std::string temp = std::filesystem::temp_directory_path().string();
    const auto mount = MountPointOf(temp + "/no/such/game");
    ASSERT_TRUE(mount);
    // A backward search from position 0 can match only at the start, so this asks whether the path
    // begins with the mount point.
    EXPECT_EQ(temp.rfind(*mount, 0), 0u) << *mount; // a folder above the path
    EXPECT_EQ(MountPointOf(*mount), mount);

    SteamAppObject a(NamedApp(1, "alpha")), b(NamedApp(2, "beta"));
    EXPECT_LT(a.CompareTo(b), 0);
    EXPECT_GT(b.CompareTo(a), 0);
    EXPECT_EQ(a.CompareTo(a), 0);
    SteamApp installed = NamedApp(3, "x");
    installed.InstalledDir = "/proc/self/fd";
    EXPECT_EQ(SteamAppObject(installed).InstalledDrive(), "/proc");
}

namespace {

// An app's idle lock held by a running copy of the program (here this process) stays that copy's:
// no child is started that the lock would refuse at once, so no start is counted that did not
// happen.
TEST(SteamAppObject, AnIdleLockAnotherRunHoldsStartsNothing)
{
    const auto runtime = std::filesystem::temp_directory_path() / ("lumora-idle-lock-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The pointer from getenv may go stale once setenv runs, so the text is copied. Afterwards the
    // pointer only tells an unset variable from an empty one.
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        const auto path = IdleLockPath(4242);
        ASSERT_TRUE(path);
        // Held until the inner scope ends, which is after the app is gone and before the runtime
        // folder is removed.
        auto lock = Veyra::Common::LockFile(*path);
        ASSERT_TRUE(lock);
        SteamApp model;
        model.AppId = 4242;
        SteamAppObject app(model);
        EXPECT_EQ(app.SetIdleProcessRunning(true), nullptr);
        EXPECT_EQ(app.Process(), nullptr);
    }
    if (before)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
}

} // namespace
