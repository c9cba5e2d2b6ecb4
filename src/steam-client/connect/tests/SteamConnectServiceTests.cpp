// SPDX-License-Identifier: GPL-3.0-or-later
// The connect service against the fake steamclient.so in a temporary Steam tree: the watch
// pass, the download watch with the wait before its completion action, and the idled apps.
#include "AwaitTask.h"
#include "FakeSteam.h"

#include "steam-client/connect/SteamConnectService.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <ios>
#include <mutex>

using namespace Veyra::Zentrix::Client;
using Veyra::SteamClient::SteamApp;
using Veyra::SteamClient::SteamAppObject;
using Veyra::SteamClient::Bridge::Steam;
using Veyra::SteamClient::Bridge::SteamworksLocalApiServiceImpl;

namespace {

class ConnectServiceTest : public ::testing::Test
{
protected:
    ConnectServiceTest() : api([this] { return std::optional<std::string>(steam.SteamFolder().string()); }) {}
    ~ConnectServiceTest() override { Steam::SetInstallPathResolver({}); }

    SteamConnectService::Dependencies Dependencies()
    {
        SteamConnectService::Dependencies deps;
        deps.LocalApi = &api;
        deps.SteamProcessPid = [this] { return pid.load(); };
        deps.IsSteamChinaLauncher = [] { return false; };
        deps.UserWebProfile = [](std::uint64_t, const Veyra::Common::CancellationToken&) {
            return std::optional<SteamWebProfile>({QStringLiteral("Gabe"), {}, {}});
        };
        deps.Notify = [this](const QString& text) { notices.push_back(text); };
        deps.ShowToast = [this](SteamToastKind kind, const QString& text) {
            std::lock_guard lock(toastLock);
            toasts.emplace_back(kind, text);
        };
        deps.CompletionActionSetting = [this] { return action; };
        deps.RunCompletionAction = [this](DownloadCompleteAction chosen) { performed.push_back(chosen); };
        return deps;
    }

    BridgeTest::FakeSteam steam;
    SteamworksLocalApiServiceImpl api;
    std::atomic<int> pid = 0;
    std::vector<QString> notices;
    std::mutex toastLock;
    std::vector<std::pair<SteamToastKind, QString>> toasts;
    DownloadCompleteAction action = DownloadCompleteAction::Sleep;
    std::vector<DownloadCompleteAction> performed;
};

TEST_F(ConnectServiceTest, SteamStartingAndStoppingIsSeenWithinOnePass)
{
    // Account number 2^31 + 5: its 64-bit id must not be taken for a negative one.
    const std::uint64_t steamId = 76561197960265728ULL + 2147483653ULL;
    steam.Write({{"steamId", steamId}, {"ipCountry", "SE"}, {"serverTime", 1700000000u}});
    SteamConnectService service(Dependencies());

    EXPECT_FALSE(service.RunWatchPass());
    EXPECT_FALSE(service.IsRunningSteamProcess());

    pid = 4242;
    const auto info = service.RunWatchPass();
    ASSERT_TRUE(info);
    EXPECT_TRUE(service.IsRunningSteamProcess());
    EXPECT_TRUE(service.IsConnectToSteam());
    ASSERT_TRUE(service.CurrentSteamUser());
    EXPECT_EQ(service.CurrentSteamUser()->SteamId64, steamId);
    EXPECT_EQ(service.CurrentSteamUser()->AccountId, 2147483653u);
    EXPECT_EQ(service.CurrentSteamUser()->IPCountry, QStringLiteral("SE"));
    EXPECT_EQ(info->ServerTime.toSecsSinceEpoch(), 1700000000);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(
        notices[0].startsWith(QStringLiteral("Startup Detected:Steam International\r\nSteam Login Users:Gabe")));
    EXPECT_TRUE(steam.Logged("ReleaseSteamPipe 1")) << "the native client is released after each use";
    EXPECT_FALSE(service.RunWatchPass()) << "connected stays connected";

    pid = 0;
    EXPECT_FALSE(service.RunWatchPass());
    EXPECT_FALSE(service.IsRunningSteamProcess());
    EXPECT_FALSE(service.IsConnectToSteam());
    EXPECT_FALSE(service.CurrentSteamUser());

    pid = 4343; // a restarted Steam is connected again
    EXPECT_TRUE(service.RunWatchPass());
}

// The notice says only what the client told: a user without a web profile by its Steam id, and
// no server time when the client reports none (0).
TEST_F(ConnectServiceTest, TheConnectionNoticeLeavesOutWhatTheClientDidNotTell)
{
    const std::uint64_t steamId = 76561197960265728ULL + 22202ULL;
    steam.Write({{"steamId", steamId}, {"ipCountry", ""}, {"serverTime", 0u}});
    SteamConnectService::Dependencies deps = Dependencies();
    deps.UserWebProfile = [](std::uint64_t, const Veyra::Common::CancellationToken&) {
        return std::optional<SteamWebProfile>();
    };
    SteamConnectService service(std::move(deps));
    pid = 4242;
    ASSERT_TRUE(service.RunWatchPass());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              QStringLiteral("Startup Detected:Steam International\r\nSteam Login Users:76561197960287930"));
}

TEST_F(ConnectServiceTest, NobodySignedInOrABrokenClientLeavesItUnconnected)
{
    SteamConnectService service(Dependencies());
    pid = 1;
    steam.Write({{"steamId", 76561197960265728ULL}});
    EXPECT_FALSE(service.RunWatchPass());
    steam.Write({{"pipe", 0}});
    EXPECT_FALSE(service.RunWatchPass());
    EXPECT_TRUE(service.IsRunningSteamProcess());
    EXPECT_FALSE(service.IsConnectToSteam());
    steam.Write({{"steamId", 76561198000000001ULL}});
    EXPECT_TRUE(service.RunWatchPass()) << "the next pass tries again";
}

Veyra::SteamClient::SteamUser User(std::int64_t id, std::optional<std::string> account, std::optional<std::string> nick)
{
    Veyra::SteamClient::SteamUser user;
    user.SteamId64 = id;
    user.AccountName = std::move(account);
    user.PersonaName = std::move(nick);
    return user;
}

TEST(SteamAccountShortcuts, TitlesAreTheNicknameElseTheIdWithTheRemarkInParentheses)
{
    struct Case {
        const char* name;
        std::optional<std::string> persona;
        std::optional<QString> webNickName;
        QString remark;
        QString title;
    };
    const Case cases[] = {
        {"blank nickname, no remark", std::nullopt, std::nullopt, QString(), QStringLiteral("76561198000000001")},
        {"blank nickname, a remark", " ", std::nullopt, QStringLiteral("work"),
         QStringLiteral("76561198000000001 (work)")},
        {"nickname and remark", "Gabe", std::nullopt, QStringLiteral("work"), QStringLiteral("Gabe (work)")},
        {"the web profile's nickname first", "Old", QStringLiteral("Gabe"), QString(), QStringLiteral("Gabe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SavedSteamUser saved{User(76561198000000001, "gabe", c.persona), c.remark, std::nullopt};
        if (c.webNickName)
            saved.WebProfile = SteamWebProfile{*c.webNickName, QString(), QString()};
        EXPECT_EQ(SteamConnectService::ShortcutsFor({saved}),
                  (std::vector<SteamAccountShortcutEntry>{{c.title, QStringLiteral("gabe")}}));
    }
}

TEST_F(ConnectServiceTest, AccountsCarryTheirRemarksAndBecomeShortcuts)
{
    auto deps = Dependencies();
    bool readable = true;
    std::vector<std::vector<SteamAccountShortcutEntry>> rebuilt;
    deps.ReadRememberedUsers = [&](std::vector<Veyra::SteamClient::SteamUser>& users) {
        users = {User(76561198000000001, "gabe", std::nullopt), User(76561198000000002, " ", "Blank"),
                 User(76561198000000003, "robin", "Robin")};
        return readable;
    };
    deps.AccountRemark = [](const QString& key) -> std::optional<QString> {
        if (key == QStringLiteral("Steam-76561198000000001"))
            return QStringLiteral("work");
        if (key == QStringLiteral("Steam-76561198000000003"))
            return QString();
        return std::nullopt;
    };
    deps.UpdateAccountShortcuts = [&](std::vector<SteamAccountShortcutEntry> shortcuts) {
        rebuilt.push_back(shortcuts);
    };
    SteamConnectService service(std::move(deps));

    service.RefreshSteamUsers(true);
    ASSERT_EQ(service.SteamUsers().size(), 3u);
    EXPECT_EQ(service.SteamUsers()[0].Remark, QStringLiteral("work"));
    EXPECT_TRUE(service.SteamUsers()[2].Remark.isEmpty());
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(rebuilt[0], (std::vector<SteamAccountShortcutEntry>{
                              {QStringLiteral("76561198000000001 (work)"), QStringLiteral("gabe")},
                              {QStringLiteral("Robin"), QStringLiteral("robin")}}))
        << "a blank account name gets no shortcut";

    service.RemoveCachedSteamAccount(76561198000000001);
    EXPECT_EQ(service.SteamUsers().size(), 2u);
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_EQ(rebuilt[1].size(), 1u);

    readable = false;
    EXPECT_THROW(service.RefreshSteamUsers(true), std::ios_base::failure);
    EXPECT_EQ(service.SteamUsers().size(), 2u) << "nothing changes";
    service.RefreshSteamUsers(false);
    EXPECT_EQ(service.SteamUsers().size(), 3u) << "what was read";
    EXPECT_EQ(rebuilt.size(), 2u) << "the shortcuts stay";
}

TEST_F(ConnectServiceTest, AReloadDuringAFolderChangeIsDropped)
{
    auto deps = Dependencies();
    SteamConnectService* self = nullptr;
    deps.ReadRememberedUsers = [&](std::vector<Veyra::SteamClient::SteamUser>& users) {
        users = {User(1, "a", "A")};
        self->OnSteamProgramPathChanged();
        return true;
    };
    SteamConnectService service(std::move(deps));
    self = &service;
    service.RefreshSteamUsers(false);
    EXPECT_TRUE(service.SteamUsers().empty());
}

TEST_F(ConnectServiceTest, ConnectingLoadsTheAccountsWhenTheUserIsNotAmongThem)
{
    auto deps = Dependencies();
    int reads = 0;
    deps.ReadRememberedUsers = [&](std::vector<Veyra::SteamClient::SteamUser>& users) {
        ++reads;
        users = {User(76561198000000001, "gabe", "Gabe")};
        return true;
    };
    steam.Write({{"steamId", 76561198000000001ULL}});
    SteamConnectService service(std::move(deps));
    pid = 7;
    ASSERT_TRUE(service.RunWatchPass());
    EXPECT_EQ(reads, 1);
    pid = 8;
    ASSERT_TRUE(service.RunWatchPass());
    EXPECT_EQ(reads, 1) << "the user is known now";
}

SteamApp Download(std::uint32_t id, std::int32_t state, std::int64_t toDownload, std::int64_t downloaded)
{
    SteamApp app;
    app.AppId = id;
    app.StateFlags = state;
    app.BytesToDownload = toDownload;
    app.BytesDownloaded = downloaded;
    return app;
}

TEST_F(ConnectServiceTest, OnlyAFinishedDownloadCounts)
{
    struct Case {
        const char* name;
        std::int32_t state;
        std::int64_t toDownload;
        std::int64_t downloaded;
        bool finished;
    };
    const Case cases[] = {
        {"installed, all bytes", 0x4, 100, 100, true},   {"update running", 0x4 | 0x400, 100, 50, false},
        {"update required", 0x4 | 0x2, 100, 100, false}, {"paused", 0x4 | 0x2 | 0x200, 100, 40, false},
        {"removed from the queue", 0x4, 100, 40, false}, {"not installed", 0x0, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SteamConnectService::IsDownloadFinished(Download(1, c.state, c.toDownload, c.downloaded)), c.finished)
            << c.name;
}

TEST_F(ConnectServiceTest, TheLastWatchedDownloadTriggersTheActionOnce)
{
    action = DownloadCompleteAction::Lock;
    SteamConnectService service(Dependencies());
    service.ReplaceDownloadApps(
        {Download(10, 0x4 | 0x400, 100, 0), Download(20, 0x4 | 0x400, 100, 0), Download(30, 0x4 | 0x400, 100, 0)});
    for (std::uint32_t id : {10u, 20u, 30u})
        service.SetWatchDownloading(id, true);

    service.OnDownloadingAppChanged(Download(10, 0x4, 100, 100));
    service.OnDownloadingAppChanged(Download(20, 0x4 | 0x2 | 0x200, 100, 40)); // paused
    service.OnDownloadingAppDeleted(30); // removed
    EXPECT_EQ(service.WatchDownloadingAppIds(), (std::set<std::uint32_t>{20, 30}));
    EXPECT_FALSE(service.IsCompletionActionPending());
    EXPECT_EQ(service.DownloadApps().size(), 2u);

    service.OnDownloadingAppChanged(Download(20, 0x4, 100, 100));
    service.SetWatchDownloading(30, false);
    EXPECT_FALSE(service.IsCompletionActionPending()) << "unticking is not finishing";
    service.SetWatchDownloading(30, true);
    service.OnDownloadingAppChanged(Download(30, 0x4, 5, 5));
    ASSERT_TRUE(service.IsCompletionActionPending());
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(
        notices.back(),
        QStringLiteral("The Steam game has been downloaded\r\nThe system will lock the session after 30 seconds."));
    EXPECT_TRUE(performed.empty()) << "the action waits its 30 seconds";
    service.RunPendingCompletionActionForTesting();
    EXPECT_EQ(performed, std::vector<DownloadCompleteAction>{DownloadCompleteAction::Lock});
    service.RunPendingCompletionActionForTesting();
    EXPECT_EQ(performed.size(), 1u);
}

void WriteManifest(const std::filesystem::path& steamapps, std::uint32_t id, int state, int downloaded)
{
    // Steam writes a manifest beside it and renames it into place.
    const auto path = steamapps / ("appmanifest_" + std::to_string(id) + ".acf");
    const auto temporary = steamapps / "manifest.tmp";
    std::ofstream(temporary) << "\"AppState\"\n{\n\t\"appid\"\t\t\"" << id
                             << "\"\n\t\"name\"\t\t\"Game\"\n\t\"installdir\"\t\t\"Game\"\n"
                             << "\t\"StateFlags\"\t\t\"" << state << "\"\n\t\"BytesToDownload\"\t\t\"100\"\n"
                             << "\t\"BytesDownloaded\"\t\t\"" << downloaded << "\"\n}\n";
    std::filesystem::rename(temporary, path);
}

TEST_F(ConnectServiceTest, TheManifestWatchSeesADownloadFinish)
{
    const auto steamapps = steam.SteamFolder() / "steamapps";
    std::filesystem::create_directories(steamapps);
    WriteManifest(steamapps, 70, 0x4 | 0x400, 10);
    auto deps = Dependencies();
    deps.SteamDirectory = [this] { return steam.SteamFolder().string(); };
    std::mutex lock;
    std::condition_variable started;
    std::optional<DownloadCompleteAction> seen;
    SteamConnectService service(std::move(deps));
    QObject::connect(
        &service, &SteamConnectService::CompletionActionStarted, &service,
        [&](DownloadCompleteAction chosen) {
            std::lock_guard guard(lock);
            seen = chosen;
            started.notify_all();
        },
        Qt::DirectConnection);
    service.SetWatchDownloading(70, true);
    ASSERT_TRUE(service.SetWatchSteamDownloading(true));
    ASSERT_EQ(service.DownloadApps().size(), 1u);
    EXPECT_TRUE(service.DownloadApps()[0].IsWatchDownloading);

    WriteManifest(steamapps, 70, 0x4, 100);
    std::unique_lock wait(lock);
    ASSERT_TRUE(started.wait_for(wait, std::chrono::seconds(20), [&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, DownloadCompleteAction::Sleep);
    wait.unlock();
    EXPECT_TRUE(service.WatchDownloadingAppIds().empty());
    EXPECT_TRUE(service.SetWatchSteamDownloading(false));
    EXPECT_FALSE(service.IsWatchSteamDownloading());
}

TEST_F(ConnectServiceTest, AWaitingActionCanBeCancelled)
{
    SteamConnectService service(Dependencies());
    service.SetWatchDownloading(10, true);
    service.OnDownloadingAppChanged(Download(10, 0x4, 1, 1));
    ASSERT_TRUE(service.IsCompletionActionPending());
    service.CancelCompletionAction();
    service.RunPendingCompletionActionForTesting();
    EXPECT_TRUE(performed.empty());
}

SteamApp CacheApp(std::uint32_t id, std::string name)
{
    SteamApp app;
    app.AppId = id;
    app.SetName(std::move(name));
    return app;
}

// The app-info cache of the tests: its apps handed over in batches of `batchSize`, with a hook
// that runs before each batch (Steam changing during a load).
struct FakeAppCache {
    std::vector<SteamApp> apps;
    std::size_t batchSize = 128;
    std::function<void(std::size_t batchIndex)> beforeBatch;
    std::atomic<int> reads = 0;

    void Read(const std::function<void(std::vector<SteamApp>&)>& onBatch, const Veyra::Common::CancellationToken& token)
    {
        ++reads;
        std::vector<SteamApp> batch;
        std::size_t index = 0;
        for (std::size_t at = 0; at < apps.size(); at += batchSize) {
            token.ThrowIfCancellationRequested();
            if (beforeBatch)
                beforeBatch(index++);
            batch.assign(apps.begin() + static_cast<std::ptrdiff_t>(at),
                         apps.begin() + static_cast<std::ptrdiff_t>(std::min(apps.size(), at + batchSize)));
            onBatch(batch);
        }
    }
};

class GameListTest : public ConnectServiceTest
{
protected:
    SteamConnectService::Dependencies ListDependencies()
    {
        auto deps = Dependencies();
        deps.ReadAppInfosInBatches = [this](const auto& onBatch, const auto& token) { cache.Read(onBatch, token); };
        deps.ReadAppInfoEdits = [this] {
            std::lock_guard lock(storeLock);
            return stored;
        };
        deps.SaveAppInfoEdits = [this](const Veyra::SteamClient::SteamAppEdits& edits) {
            if (storeFails)
                throw std::ios_base::failure("disk full");
            std::lock_guard lock(storeLock);
            saves.push_back(edits);
            for (const auto& [id, edit] : edits)
                stored.insert_or_assign(id, edit);
        };
        // Every check of the session is due: the clock moves a second per reading.
        deps.MonotonicMilliseconds = [this] { return clock += 1000; };
        return deps;
    }

    std::vector<std::uint32_t> Ids(const SteamConnectService& service) const
    {
        std::vector<std::uint32_t> ids;
        for (const auto& app : service.SteamApps())
            ids.push_back(app->AppId());
        return ids;
    }

    static Veyra::SteamClient::SteamAppEdit Named(std::string name)
    {
        Veyra::SteamClient::SteamAppEdit edit;
        edit.Name = std::move(name);
        return edit;
    }

    FakeAppCache cache;
    std::mutex storeLock;
    Veyra::SteamClient::SteamAppEdits stored;
    std::vector<Veyra::SteamClient::SteamAppEdits> saves;
    bool storeFails = false;
    std::atomic<std::int64_t> clock = 0;
};

TEST_F(GameListTest, TheSignedInUserSeesTheAppsTheyOwnWithTheirEdits)
{
    const std::uint64_t steamId = 76561198000000001ULL;
    steam.Write({{"steamId", steamId},
                 {"apps",
                  {{"10", {{"subscribed", true}, {"installed", true}, {"installDir", "/games/ten"}}},
                   {"30", {{"subscribed", true}}}}}});
    cache.apps = {CacheApp(10, "Ten"), CacheApp(20, "Twenty"), CacheApp(30, "Thirty")};
    cache.batchSize = 2;
    stored = {{30, Named("Renamed")}};
    SteamConnectService service(ListDependencies());
    pid = 5;

    service.RefreshGamesList(true);
    EXPECT_EQ(Ids(service), (std::vector<std::uint32_t>{10, 30})) << "only owned apps";
    const auto ten = service.FindSteamApp(10);
    EXPECT_TRUE(ten->App().IsInstalled());
    EXPECT_EQ(ten->App().InstalledDir, "/games/ten");
    EXPECT_EQ(service.FindSteamApp(30)->App().Name, "Renamed");
    EXPECT_TRUE(service.FindSteamApp(30)->IsEdited());
    EXPECT_FALSE(service.IsLoadingGameList());
    EXPECT_EQ(toasts, (std::vector<std::pair<SteamToastKind, QString>>{
                          {SteamToastKind::Success, QStringLiteral("Library refreshed")}}));
    EXPECT_TRUE(steam.Logged("ReleaseSteamPipe 1")) << "the client is released at the end of the load";
    EXPECT_FALSE(service.ShouldRefreshGameList(5, static_cast<std::int64_t>(steamId)));
    EXPECT_TRUE(service.ShouldRefreshGameList(6, static_cast<std::int64_t>(steamId)));

    // A user who owns nothing of the cache sees an empty list; the load still counts.
    steam.Write({{"steamId", steamId}});
    service.RefreshGamesList(true);
    EXPECT_TRUE(service.SteamApps().empty());
    EXPECT_EQ(toasts.size(), 2u);

    // Without Steam the whole cache is listed, unfiltered.
    pid = 0;
    service.RefreshGamesList(false);
    EXPECT_EQ(Ids(service), (std::vector<std::uint32_t>{10, 20, 30}));
    EXPECT_EQ(toasts.size(), 2u);
}

TEST_F(GameListTest, SteamStoppingDuringALoadClearsTheListAndTheConnection)
{
    const std::uint64_t steamId = 76561198000000001ULL;
    steam.Write({{"steamId", steamId}, {"apps", {{"10", {{"subscribed", true}}}, {"20", {{"subscribed", true}}}}}});
    cache.apps = {CacheApp(10, "Ten"), CacheApp(20, "Twenty")};
    cache.batchSize = 1;
    SteamConnectService service(ListDependencies());
    pid = 5;
    ASSERT_TRUE(service.RunWatchPass());
    ASSERT_TRUE(service.IsConnectToSteam());
    service.RefreshGamesList(false);
    ASSERT_EQ(service.SteamApps().size(), 2u);

    cache.beforeBatch = [this](std::size_t index) {
        if (index == 1)
            pid = 0; // Steam ends after the first batch was published
    };
    service.RefreshGamesList(true);
    EXPECT_TRUE(service.SteamApps().empty());
    EXPECT_FALSE(service.IsConnectToSteam());
    EXPECT_FALSE(service.CurrentSteamUser());
    EXPECT_FALSE(service.IsLoadingGameList());
    EXPECT_TRUE(toasts.empty());
    EXPECT_TRUE(service.ShouldRefreshGameList(0, 0)) << "what was loaded is forgotten";
}

TEST_F(GameListTest, ACancelledLoadEndsQuietlyAndKeepsWhatWasListed)
{
    cache.apps = {CacheApp(10, "Ten")};
    SteamConnectService service(ListDependencies());
    EXPECT_FALSE(service.InvalidateGameList()) << "nobody asked for a list yet";
    service.RefreshGamesList(false);
    ASSERT_EQ(service.SteamApps().size(), 1u);

    cache.apps = {CacheApp(10, "Ten"), CacheApp(20, "Twenty")};
    cache.beforeBatch = [&](std::size_t) { EXPECT_TRUE(service.InvalidateGameList()); };
    service.RefreshGamesList(true);
    EXPECT_EQ(service.SteamApps().size(), 1u);
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(service.IsLoadingGameList());
}

TEST_F(GameListTest, TheWatchReloadsTheListWhenSteamRestartsOrTheFolderChanges)
{
    steam.Write({{"steamId", 76561198000000001ULL}, {"apps", {{"10", {{"subscribed", true}}}}}});
    cache.apps = {CacheApp(10, "Ten"), CacheApp(20, "Twenty")};
    SteamConnectService service(ListDependencies());
    service.RunWatchPass(); // Steam not running: no list is loaded for nobody
    service.WaitForBackgroundWorkForTesting();
    EXPECT_EQ(cache.reads, 0);

    service.RefreshGamesList(false);
    EXPECT_EQ(Ids(service), (std::vector<std::uint32_t>{10, 20}));
    pid = 5;
    // The reload may hold the client during this pass: the connection follows in this pass or
    // the next.
    service.RunWatchPass();
    service.WaitForBackgroundWorkForTesting();
    EXPECT_EQ(Ids(service), (std::vector<std::uint32_t>{10})) << "reloaded for the signed-in user";
    const int reads = cache.reads;
    service.RunWatchPass();
    service.WaitForBackgroundWorkForTesting();
    EXPECT_TRUE(service.IsConnectToSteam());
    EXPECT_EQ(cache.reads, reads) << "loaded for this process and user already";

    service.OnSteamProgramPathChanged();
    service.WaitForBackgroundWorkForTesting();
    EXPECT_EQ(cache.reads, reads + 1);
    EXPECT_EQ(Ids(service), (std::vector<std::uint32_t>{10}));
}

TEST_F(GameListTest, EditsAreStoredAndShownOnTheListedApp)
{
    cache.apps = {CacheApp(10, "Ten"), CacheApp(20, "Twenty")};
    SteamConnectService service(ListDependencies());
    service.RefreshGamesList(false);
    const auto ten = service.FindSteamApp(10);

    LumoraTest::Await(service.SaveGameAppEditAsync(ten, Named("Ten Renamed")));
    EXPECT_EQ(ten->App().Name, "Ten Renamed");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].at(10).Name, std::optional<std::string>("Ten Renamed"));

    auto stale = std::make_shared<SteamAppObject>(CacheApp(10, "Ten"));
    EXPECT_THROW(LumoraTest::Await(service.SaveGameAppEditAsync(stale, Named("Other"))), std::logic_error);
    EXPECT_EQ(saves.size(), 1u) << "nothing stored for an app that is not the listed one";

    // An import equal to the unedited values undoes the edit; unknown apps and empty edits are
    // skipped.
    const int changed = LumoraTest::Await(service.ImportGameAppEditsAsync(
        {{10, Named("Ten")}, {99, Named("Nobody")}, {20, Veyra::SteamClient::SteamAppEdit{}}}));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(ten->App().Name, "Ten");
    EXPECT_FALSE(ten->IsEdited());
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_TRUE(saves[1].at(10).IsEmpty());

    storeFails = true;
    EXPECT_THROW(LumoraTest::Await(service.ImportGameAppEditsAsync({{20, Named("Twenty Renamed")}})),
                 std::ios_base::failure);
    EXPECT_EQ(service.FindSteamApp(20)->App().Name, "Twenty") << "nothing applied when the store failed";
    EXPECT_THROW(LumoraTest::Await(service.SaveGameAppEditAsync(service.FindSteamApp(20), Named("X"))),
                 std::ios_base::failure);
    EXPECT_EQ(service.FindSteamApp(20)->App().Name, "Twenty");
}

TEST_F(GameListTest, DownloadProgressReachesTheListedApp)
{
    cache.apps = {CacheApp(10, "Ten")};
    SteamConnectService service(ListDependencies());
    service.RefreshGamesList(false);
    std::vector<std::uint32_t> refreshed;
    QObject::connect(&service, &SteamConnectService::SteamAppRefreshed, &service,
                     [&](std::uint32_t id) { refreshed.push_back(id); });
    service.OnDownloadingAppChanged(Download(10, 0x4 | 0x400, 100, 40));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !refreshed.empty(); }, 30000));
    EXPECT_EQ(service.FindSteamApp(10)->App().BytesDownloaded, 40);
    EXPECT_EQ(service.FindSteamApp(10)->App().StateFlags, 0x4 | 0x400);
    service.OnDownloadingAppChanged(Download(10, 0x4 | 0x400, 100, 40));
    service.OnDownloadingAppChanged(Download(10, 0x4 | 0x400, 100, 41));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return refreshed.size() >= 2; }, 30000));
    EXPECT_EQ(refreshed.size(), 2u) << "an unchanged manifest announces nothing";
}

TEST_F(ConnectServiceTest, AChildBindsAsItsAppOnlyWhileSteamRuns)
{
    steam.Write({{"steamId", 76561198000000001ULL}});
    SteamConnectService service(Dependencies());
    EXPECT_FALSE(service.Initialize(440));
    EXPECT_TRUE(steam.Log().empty()) << "the client is not touched without Steam";
    pid = 3;
    EXPECT_TRUE(service.Initialize(440));
    EXPECT_TRUE(service.IsConnectToSteam());
    EXPECT_TRUE(steam.Logged("ConnectToGlobalUser 1 SteamAppId=440"));
}

TEST_F(ConnectServiceTest, StartUpStartsSteamOnceWhenItDoesNotRunAndTheSettingSaysSo)
{
    auto deps = Dependencies();
    std::atomic<int> starts = 0;
    deps.IsAutoRunSteam = [] { return true; };
    deps.StartSteam = [&] { ++starts; };
    SteamConnectService service(std::move(deps));
    service.Initialize();
    service.Initialize();
    service.Dispose();
    EXPECT_EQ(starts, 1);
    EXPECT_THROW(service.Initialize(), std::logic_error);
}

TEST_F(ConnectServiceTest, WebNicknamesNameTheAccountsAndTheirShortcuts)
{
    auto deps = Dependencies();
    std::vector<std::vector<SteamAccountShortcutEntry>> rebuilt;
    deps.ReadRememberedUsers = [](std::vector<Veyra::SteamClient::SteamUser>& users) {
        users = {User(76561198000000001, "gabe", "Old"), User(76561198000000002, "robin", "Robin")};
        return true;
    };
    deps.UserWebProfile = [](std::uint64_t id,
                             const Veyra::Common::CancellationToken&) -> std::optional<SteamWebProfile> {
        if (id == 76561198000000001ULL)
            return SteamWebProfile{QStringLiteral("Gabe"), QStringLiteral("https://avatars/g_full.jpg"),
                                   QStringLiteral("https://avatars/g_full.jpg")};
        return SteamWebProfile{}; // a profile without a nickname: left as it is
    };
    deps.UpdateAccountShortcuts = [&](std::vector<SteamAccountShortcutEntry> shortcuts) {
        rebuilt.push_back(shortcuts);
    };
    SteamConnectService service(std::move(deps));
    service.RefreshSteamUsers(true);
    service.RefreshSteamUsersInfo();
    const auto users = service.SteamUsers();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].NickName(), QStringLiteral("Gabe"));
    ASSERT_TRUE(users[0].WebProfile);
    EXPECT_EQ(users[0].WebProfile->AvatarMedium, QStringLiteral("https://avatars/g_full.jpg"));
    EXPECT_EQ(users[1].NickName(), QStringLiteral("Robin"));
    EXPECT_FALSE(users[1].WebProfile);
    service.RemoveCachedSteamAccount(76561198000000002);
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_EQ(rebuilt[1], (std::vector<SteamAccountShortcutEntry>{{QStringLiteral("Gabe"), QStringLiteral("gabe")}}));
}

// Idle children are stand-ins that run until killed: `cat` reading a pipe that stays open.
std::unique_ptr<QProcess> StandInChild(std::uint32_t)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("cat"), QStringList{});
    process->waitForStarted();
    return process;
}

std::shared_ptr<SteamAppObject> AppObject(std::uint32_t id)
{
    SteamApp app;
    app.AppId = id;
    return std::make_shared<SteamAppObject>(std::move(app));
}

TEST_F(ConnectServiceTest, IdleAppsStartOnceStopAndToggle)
{
    SteamAppObject::SetIdleLauncher(&StandInChild);
    SteamConnectService service(Dependencies());
    const auto first = service.StartIdleApp(AppObject(440));
    const auto again = service.StartIdleApp(AppObject(440));
    EXPECT_EQ(again, first) << "the running entry wins";
    ASSERT_TRUE(SteamConnectService::IsIdleProcessAlive(first->Process()));
    EXPECT_EQ(service.TryGetRunningIdleApp(440), first);

    EXPECT_EQ(service.ToggleIdleApp(AppObject(440)), first);
    EXPECT_EQ(first->Process(), nullptr);
    EXPECT_EQ(service.TryGetRunningIdleApp(440), nullptr);
    const auto toggled = service.ToggleIdleApp(AppObject(440));
    EXPECT_TRUE(SteamConnectService::IsIdleProcessAlive(toggled->Process()));

    EXPECT_EQ(service.StartConfiguredIdleApps({{0, QString()},
                                               {570, QStringLiteral("Dota")},
                                               {570, QStringLiteral("Dota")},
                                               {440, QStringLiteral("TF2")}}),
              1)
        << "app 0 skipped, the repeated pair and the running app not started again";
    EXPECT_THROW(service.StartIdleApp(AppObject(0)), std::out_of_range);
    service.StopIdleApp(570);
    EXPECT_EQ(service.TryGetRunningIdleApp(570), nullptr);
    service.Dispose();
    EXPECT_EQ(toggled->Process(), nullptr) << "Dispose stops every child";
    EXPECT_THROW(service.StartIdleApp(AppObject(1)), std::logic_error);
    SteamAppObject::SetIdleLauncher({});
}

TEST_F(ConnectServiceTest, AConnectionStartsTheConfiguredIdleApps)
{
    SteamAppObject::SetIdleLauncher(&StandInChild);
    auto deps = Dependencies();
    deps.AutoIdleApps = [] {
        return std::optional<std::vector<std::pair<std::uint32_t, QString>>>(
            {{440, QStringLiteral("TF2")}, {570, QStringLiteral("Dota")}});
    };
    steam.Write({{"steamId", 76561198000000001ULL}});
    SteamConnectService service(std::move(deps));
    pid = 9;
    ASSERT_TRUE(service.RunWatchPass());
    QCoreApplication::processEvents();
    EXPECT_NE(service.TryGetRunningIdleApp(440), nullptr);
    EXPECT_NE(service.TryGetRunningIdleApp(570), nullptr);
    EXPECT_TRUE(std::find(toasts.begin(), toasts.end(),
                          std::pair(SteamToastKind::Success,
                                    QStringLiteral("Automatically started idling 2 games in the background"))) !=
                toasts.end());
    service.Dispose();
    SteamAppObject::SetIdleLauncher({});
}

TEST_F(ConnectServiceTest, AStartThatGivesNoProcessIsNotKept)
{
    auto deps = Dependencies();
    deps.IdleProcessStarter = [](SteamAppObject&) -> QProcess* { return nullptr; };
    SteamConnectService service(std::move(deps));
    service.StartIdleApp(AppObject(730));
    EXPECT_EQ(service.TryGetRunningIdleApp(730), nullptr);
    EXPECT_EQ(service.StartConfiguredIdleApps({{730, QStringLiteral("CS")}}), 0);
}

} // namespace
