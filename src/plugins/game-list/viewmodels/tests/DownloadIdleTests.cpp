// SPDX-License-Identifier: GPL-3.0-or-later
// The downloads page over the connect service, with the end action reaching a fake logind on a
// private bus; and the idle page's children.
#include "GameListFixture.h"
#include "StandInIdleChildren.h"

#include "PrivateBus.h"
#include "plugins/game-list/viewmodels/DownloadPageViewModel.h"
#include "plugins/game-list/viewmodels/IdleAppsPageViewModel.h"

#include "host/platform/CompletionAction.h"
#include "host/platform/DesktopOperations.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/service/IdleWorkerLocks.h"

#include <QProcess>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace GameListTest;
using Veyra::SteamClient::SteamApp;
using Veyra::SteamClient::SteamAppObject;
using Veyra::Zentrix::Client::DownloadCompleteAction;
using Veyra::Zentrix::Client::GameLibrarySettings;
using Veyra::Zentrix::Client::SteamConnectService;

namespace {

// Makes a game in a given state with its download progress. The name follows from the id, so id 30
// gives "Game 30".
SteamApp Download(std::uint32_t id, std::int32_t state, std::int64_t toDownload, std::int64_t downloaded)
{
    SteamApp app = MakeApp(id, "Game " + std::to_string(id), Veyra::SteamClient::SteamAppType::Game, state);
    app.BytesToDownload = toDownload;
    app.BytesDownloaded = downloaded;
    return app;
}

class DownloadAndIdle : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        ASSERT_TRUE(bus.IsRunning());
        ASSERT_TRUE(
            bus.Serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind));
        operations =
            std::make_unique<Veyra::Zentrix::Client::DesktopOperations>(bus.Connect(QStringLiteral("game-list")));
        SteamConnectService::Dependencies deps;
        // Fixed to Hibernate, so the member name logind receives tells that this setting was read.
        deps.CompletionActionSetting = [] { return DownloadCompleteAction::Hibernate; };
        deps.RunCompletionAction = [this](DownloadCompleteAction action) {
            // Waits for the call to finish, so logind.received can be checked right after the
            // action was run.
            LumoraTest::Await(Veyra::Zentrix::Client::RunCompletionActionThroughLogind(*operations, action));
        };
        deps.Notify = [](const QString&) {};
        deps.IdleProcessStarter = [this](SteamAppObject& app) -> QProcess* {
            // A null process is how a start that failed is reported; a test chooses the ids that
            // fail through failingIds.
            if (failingIds.count(app.AppId()))
                return nullptr;
            return app.SetIdleProcessRunning(true);
        };
        connect = std::make_unique<SteamConnectService>(std::move(deps));
        // The environment gets a bare pointer; the fixture stays the owner.
        GameListEnvironment::Current().Connect = connect.get();
        // The launcher is static and so shared by the tests of this process; TearDown replaces it
        // with an empty one.
        SteamAppObject::SetIdleLauncher([](std::uint32_t) {
            // Stand-in children: `cat` runs until killed.
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("cat"), QStringList{});
            // The child must be running when it is handed over, or a check made right after the
            // start could come too early.
            process->waitForStarted();
            return process;
        });
    }
    void TearDown() override
    {
        // The service is disposed of while the bus, the operations and the launcher still exist,
        // and destroyed before the base fixture is torn down.
        connect->Dispose();
        SteamAppObject::SetIdleLauncher({});
        connect.reset();
        ViewModelFixture::TearDown();
    }

    LumoraTest::PrivateBus bus;
    LumoraTest::ScriptedBusObject logind{QStringLiteral("org.freedesktop.login1.Manager")};
    // Declared before connect, whose completion action uses it, so it is also destroyed after it.
    std::unique_ptr<Veyra::Zentrix::Client::DesktopOperations> operations;
    std::unique_ptr<SteamConnectService> connect;
    std::set<std::uint32_t> failingIds;
};

} // namespace

TEST_F(DownloadAndIdle, OnlyAnInstalledDownloadStartsTheEndActionAndItCanBeCancelled)
{
    // Of the four, 20 has the paused bit 0x200 and 40 has 0x4 alone, which is installed. That
    // leaves 30 and 10, given out of order to show that the page sorts them.
    connect->ReplaceDownloadApps({Download(30, 0x4 | 0x400, 100, 0), Download(10, 0x2, 100, 0),
                                  Download(20, 0x4 | 0x400 | 0x200, 100, 5), Download(40, 0x4, 1, 1)});
    DownloadPageViewModel page;
    // Paused and installed apps are not listed; rows by app id.
    ASSERT_EQ(page.DownloadingApps().Count(), 2);
    EXPECT_EQ(page.DownloadingApps().At(0)->AppId(), 10u);
    EXPECT_EQ(page.IsAllCheck(), DownloadPageViewModel::Unchecked);
    page.setWatched(10, true);
    // One of the two listed apps is watched, hence neither Checked nor Unchecked. Setting Checked
    // then watches both.
    EXPECT_EQ(page.IsAllCheck(), DownloadPageViewModel::Partial);
    page.SetIsAllCheck(DownloadPageViewModel::Checked);
    EXPECT_EQ(connect->WatchDownloadingAppIds(), (std::set<std::uint32_t>{10, 30}));

    // App 10 finishes, app 30 is paused: nothing starts while a watched download is unfinished.
    connect->OnDownloadingAppChanged(Download(10, 0x4, 100, 100));
    connect->OnDownloadingAppChanged(Download(30, 0x4 | 0x400 | 0x200, 100, 40));
    EXPECT_FALSE(page.IsCompletionPending());
    // Runs a waiting action at once instead of after its delay. With none waiting it does nothing,
    // which the empty logind list confirms.
    connect->RunPendingCompletionActionForTesting();
    EXPECT_TRUE(logind.received.empty());

    // App 30 reaches the installed state: the action waits its 30 s, then reaches logind.
    connect->OnDownloadingAppChanged(Download(30, 0x4, 100, 100));
    EXPECT_TRUE(page.IsCompletionPending());
    connect->RunPendingCompletionActionForTesting();
    ASSERT_EQ(logind.received.size(), 1u);
    EXPECT_EQ(logind.received.back().member, QStringLiteral("Hibernate"));

    // A waiting action is cancelled from the page and never runs.
    connect->SetWatchDownloading(50, true);
    connect->OnDownloadingAppChanged(Download(50, 0x4, 1, 1));
    ASSERT_TRUE(page.IsCompletionPending());
    page.cancelCompletion();
    EXPECT_FALSE(page.IsCompletionPending());
    connect->RunPendingCompletionActionForTesting();
    // Still the one call from before: the cancelled action added none.
    EXPECT_EQ(logind.received.size(), 1u);

    // The end action offered here is stored in the Steam settings.
    page.SetEndMode(2);
    EXPECT_EQ(Veyra::Zentrix::Client::SteamSettings::DownloadCompleteSystemEndMode().Value(),
              Veyra::Zentrix::Client::OSExitMode::Shutdown);
}

// Follows one page through its states: start all, stop all, single starts with Steam closed,
// failing and locked, then removal. Each part builds on the children and list entries that the
// part before it left.
TEST_F(DownloadAndIdle, IdleChildrenStartStopAndReportThoseThatDidNotStart)
{
    Load({MakeApp(570, "Dota 2"), MakeApp(440, "Team Fortress 2")});
    GameLibrarySettings::AFKAppList().Add(570u, QStringLiteral("Dota 2"));
    GameLibrarySettings::AFKAppList().Add(440u, QStringLiteral("Team Fortress 2"));
    // Only on the waitlist, not in the loaded library, so the page has to fall back on the name
    // stored with the entry.
    GameLibrarySettings::AFKAppList().Add(999u, QStringLiteral("Not in the library"));
    IdleAppsPageViewModel page;
    ASSERT_EQ(page.IdleGameList().Count(), 3);
    EXPECT_EQ(page.IdleGameList().At(2)->DisplayName(), QStringLiteral("Not in the library"));
    EXPECT_FALSE(page.RunState());

    failingIds = {999};
    // 999 is refused by the starter, 570 and 440 start: 2 of 3. The page then counts as running
    // although one child is missing.
    EXPECT_EQ(page.RunOrStopAll(), QStringLiteral("2 of 3 started"));
    EXPECT_TRUE(page.RunState());
    EXPECT_TRUE(connect->TryGetRunningIdleApp(570));
    EXPECT_FALSE(connect->TryGetRunningIdleApp(999));

    // The same call stops the children now, because RunState is true. It decides by that state,
    // not by an argument.
    EXPECT_EQ(page.RunOrStopAll(), QStringLiteral("Action completed"));
    EXPECT_FALSE(page.RunState());
    EXPECT_FALSE(connect->TryGetRunningIdleApp(570));

    // Steam not running: nothing starts.
    steamRunning = false;
    page.runStop(570);
    EXPECT_FALSE(connect->TryGetRunningIdleApp(570));
    steamRunning = true;
    page.runStop(570);
    EXPECT_TRUE(connect->TryGetRunningIdleApp(570));

    // A single start that brings no child up says so, never "Action completed"; one whose lock
    // another program holds says that the game is idled elsewhere.
    std::vector<std::pair<ToastKind, QString>> toasts;
    GameListEnvironment::Current().Toast = [&](ToastKind kind, const QString& text) {
        toasts.emplace_back(kind, text);
    };
    page.runStop(999);
    ASSERT_EQ(toasts.size(), 1u);
    // 999 is still among the failing ids, and a single start is counted like a group: 0 of 1.
    EXPECT_EQ(toasts.back(), std::pair(ToastKind::Warning, QStringLiteral("0 of 1 started")));
    const auto lockPath = Veyra::SteamClient::IdleLockPath(999);
    ASSERT_TRUE(lockPath);
    // Plays the other program. A flock lock belongs to the open file, so a second open of the same
    // path conflicts with it even within one process. O_CLOEXEC keeps a child from inheriting the
    // descriptor and holding the lock past the close below.
    const int lock = ::open(lockPath->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    // LOCK_NB makes a lock that is already held fail the test at once instead of blocking it.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    page.runStop(999);
    ::close(lock);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts.back(),
              std::pair(ToastKind::Warning,
                        QStringLiteral("Not in the library is already idled elsewhere, by another program")));
    EXPECT_FALSE(connect->TryGetRunningIdleApp(999));
    page.runStop(440);
    EXPECT_EQ(toasts.back(), std::pair(ToastKind::Success, QStringLiteral("Action completed")));
    // Stops 440 again, so 570 is the one child left for the removal below.
    page.runStop(440);
    // The function refers to the local list, so it must be gone before the test returns.
    GameListEnvironment::Current().Toast = nullptr;

    // Removing an app stops its child and takes it off the waitlist.
    answers = {true};
    LumoraTest::Await(page.DeleteAppAsync(570));
    EXPECT_FALSE(connect->TryGetRunningIdleApp(570));
    EXPECT_FALSE(GameLibrarySettings::AFKAppList().ContainsKey(570));
    EXPECT_EQ(page.IdleGameList().Count(), 2);
    answers = {false};
    LumoraTest::Await(page.DeleteAllAsync());
    // Declined: 440 and 999 both stay on the list.
    EXPECT_EQ(GameLibrarySettings::AFKAppList().Count(), 2u);
    answers = {true};
    LumoraTest::Await(page.DeleteAllAsync());
    EXPECT_EQ(GameLibrarySettings::AFKAppList().Count(), 0u);
    EXPECT_EQ(page.IdleGameList().Count(), 0);
}

TEST_F(DownloadAndIdle, PauseAllAsksTheChildrenToEndAndAChildThatDiedIsNoLongerRunning)
{
    // Stand-in children in groups of their own, as the program's.
    const LumoraTest::StandInIdleChildren children;
    ASSERT_TRUE(children.Valid());
    Load({MakeApp(570, "Dota 2"), MakeApp(440, "Team Fortress 2")});
    GameLibrarySettings::AFKAppList().Add(570u, QStringLiteral("Dota 2"));
    GameLibrarySettings::AFKAppList().Add(440u, QStringLiteral("Team Fortress 2"));
    IdleAppsPageViewModel page;
    EXPECT_EQ(page.RunOrStopAll(), QStringLiteral("Action completed"));
    ASSERT_TRUE(page.RunState());

    // 440 ends on its own: its row and the page's state follow without a click.
    const auto ended = connect->TryGetRunningIdleApp(440);
    ASSERT_TRUE(ended);
    children.End(440);
    ASSERT_TRUE(ended->Process()->waitForFinished(10000));
    QSignalSpy rows(&page.IdleGameList(), &QAbstractItemModel::dataChanged);
    // Waits up to 10 s for the page to report the change. The wait runs the event loop, through
    // which the news of the child's end reaches the page.
    ASSERT_TRUE(rows.wait(10000));
    // The order of the two rows is not assumed; 440 is either row 0 or row 1.
    const int row440 = page.IdleGameList().At(0)->AppId() == 440 ? 0 : 1;
    EXPECT_FALSE(page.IdleGameList().data(page.IdleGameList().index(row440), GameAppListModel::IdlingRole).toBool());
    EXPECT_TRUE(page.RunState()) << "570 still runs";

    // "Pause all": SIGTERM first, so the child ends in order.
    EXPECT_EQ(page.RunOrStopAll(), QStringLiteral("Action completed"));
    EXPECT_FALSE(page.RunState());
    EXPECT_EQ(children.Signal(570), QByteArray("TERM"));
}
