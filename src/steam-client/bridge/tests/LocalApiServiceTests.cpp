// SPDX-License-Identifier: GPL-3.0-or-later
// The local API service and the cloud files over the fake steamclient.so.
#include "FakeSteam.h"
#include "RecordingLogger.h"

#include "common/core/common/Log.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"

#include <gtest/gtest.h>

#include <ios>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Bridge;
using BridgeTest::FakeSteam;
using nlohmann::json;

namespace {

// Runs the local API service against the scripted fake library, with a recording logger in place
// of the real one. A test calls the service before or after Initialize, then checks what it
// returns, what it changed in the caller's objects, and what the fake or the logger recorded. The
// Steam library and the log factory are process-wide state, so the constructor resets both before
// each test and the destructor clears them again. Replies to requests arrive only when the test
// pumps callbacks.
class LocalApiServiceTest : public ::testing::Test
{
protected:
    LocalApiServiceTest() : service([this] { return std::optional<std::string>(steam.SteamFolder().string()); })
    {
        Steam::ResetForTesting(); // the library of this test's Steam folder, not an earlier one's
        Veyra::Common::Log::ResetForTesting(); // and loggers of this test's factory
        Veyra::Common::Log::FactorySource = [this] { return logs; };
    }
    ~LocalApiServiceTest() override
    {
        // The static state outlives the fixture, and a resolver that captured this fixture would
        // read a destroyed steam member.
        Steam::SetInstallPathResolver({});
        Veyra::Common::Log::ResetForTesting();
    }

    // Declared first so that it is built before the service and destroyed after it; the resolver
    // passed to the service reads it.
    FakeSteam steam;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
    SteamworksLocalApiServiceImpl service;
};

// Sets the id and the name only, so whatever else a test finds in the app afterwards was filled in
// by the service.
SteamApp App(std::uint32_t id, std::string name)
{
    SteamApp app;
    app.AppId = id;
    app.Name = std::move(name);
    return app;
}

TEST_F(LocalApiServiceTest, OwnsAppsKeepsOwnedAppsSortedAndFillsTheirState)
{
    SteamApp zeta = App(10, "Zeta");
    SteamApp alpha = App(20, "Alpha");
    SteamApp missing = App(30, "Not owned");
    SteamApp dlc = App(40, "Beta DLC");
    // Set beforehand to show that a known folder wins: the fake reports "/x" for this app.
    dlc.InstalledDir = "/kept";
    const std::vector<SteamApp*> apps{&zeta, &alpha, &missing, &dlc};

    EXPECT_TRUE(service.OwnsApps(std::vector<SteamApp*>{}).empty());
    EXPECT_EQ(service.OwnsApps(apps), apps) << "not bound: the list unchanged";

    steam.Write({{"apps",
                  {{"10", {{"subscribed", true}, {"installed", true}, {"installDir", "/games/zeta"}, {"type", "Game"}}},
                   {"20", {{"subscribed", true}, {"type", "no such type"}}},
                   {"40", {{"subscribed", true}, {"installed", true}, {"installDir", "/x"}, {"type", "dlc"}}}}}});
    ASSERT_TRUE(service.Initialize());
    // The result holds pointers to the caller's own apps, which are updated in place. App 30 is
    // not in the script and drops out; the rest are ordered by name: Alpha, Beta DLC, Zeta.
    const auto owned = service.OwnsApps(apps);
    ASSERT_EQ(owned.size(), 3u);
    EXPECT_EQ(owned[0], &alpha);
    EXPECT_EQ(owned[1], &dlc);
    EXPECT_EQ(owned[2], &zeta);
    EXPECT_EQ(zeta.StateFlags, 4);
    EXPECT_EQ(zeta.InstalledDir, "/games/zeta");
    EXPECT_EQ(zeta.Type, SteamAppType::Game);
    EXPECT_EQ(alpha.StateFlags, 0) << "not installed: state unchanged";
    // An unknown type text reads as Unknown, while "dlc" and "Game" both match despite their
    // different case.
    EXPECT_EQ(alpha.Type, SteamAppType::Unknown);
    EXPECT_EQ(dlc.InstalledDir, "/kept");
    EXPECT_EQ(dlc.Type, SteamAppType::DLC);
    EXPECT_TRUE(service.OwnsApps(10));
    EXPECT_FALSE(service.OwnsApps(30));
}

TEST_F(LocalApiServiceTest, AFailedInitializeIsLoggedAndALaterOneCanSucceed)
{
    steam.Write({{"pipe", 0}});
    EXPECT_FALSE(service.Initialize(730));
    const auto entries = logs->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, QStringLiteral("SteamworksLocalApiS"));
    EXPECT_EQ(entries[0].rendered, QStringLiteral("Initialize fail."));
    EXPECT_EQ(service.GetSteamId64(), 0u) << "no user interface yet";

    steam.Write({{"steamId", 76561202255233023ULL}}); // account id 2^32 - 1
    EXPECT_TRUE(service.Initialize(730));
    // The value is 76561197960265728 + 4294967295. All its low 32 bits are set, so a cut to 32
    // bits or a sign extension would show.
    EXPECT_EQ(service.GetSteamId64(), 76561202255233023ULL);
}

TEST_F(LocalApiServiceTest, EachRegisteredHandlerRunsForEveryMessage)
{
    steam.Write(json::object());
    ASSERT_TRUE(service.Initialize(440));
    int received = 0;
    std::vector<std::pair<std::uint64_t, std::int32_t>> stored;
    service.AddUserStatsReceivedCallback([&](const ISteamworksLocalApiService::IUserStatsReceived& reply) {
        EXPECT_EQ(reply.GameId, 440u);
        EXPECT_EQ(reply.Result, 1);
        ++received;
    });
    service.AddUserStatsReceivedCallback([&](const ISteamworksLocalApiService::IUserStatsReceived&) { ++received; });
    service.AddUserStatsStoredCallback(
        [&](std::uint64_t game, std::int32_t result) { stored.emplace_back(game, result); });
    EXPECT_TRUE(service.RequestCurrentStats());
    EXPECT_TRUE(service.StoreStats());
    // The two calls above only queue their replies; the handlers run here. One stats reply times
    // two handlers gives 2, and the single stored handler gets one entry.
    service.SteamClient().RunCallbacks(false);
    EXPECT_EQ(received, 2);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, 440u);
}

TEST_F(LocalApiServiceTest, CloudFilesAreListedReadAndDeleted)
{
    // The third file claims 10 bytes but holds 3, which makes the short read below. The second is
    // empty and not persisted.
    steam.Write({{"files",
                  {{{"name", "save/slot1.sav"}, {"data", "hello"}, {"timestamp", 0}, {"platforms", 9}},
                   {{"name", "empty.cfg"}, {"data", ""}, {"persisted", false}},
                   {{"name", "gone.dat"}, {"data", "abc"}, {"listedSize", 10}}}}});
    ASSERT_TRUE(service.Initialize(440));
    auto files = service.GetCloudArchiveFiles();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].Name(), "save/slot1.sav");
    EXPECT_EQ(files[0].Size(), 5);
    EXPECT_TRUE(files[0].Exists());
    EXPECT_TRUE(files[0].Persisted());
    // The scripted 9 is 1 + 8, the Windows and Linux bits.
    EXPECT_EQ(files[0].SyncPlatforms(), k_ERemoteStoragePlatformWindows | k_ERemoteStoragePlatformLinux);
    EXPECT_EQ(files[0].Timestamp().toSecsSinceEpoch(), 0);
    // The offset is compared with the one Qt finds for the same moment, so the test holds in
    // whatever time zone it runs.
    EXPECT_EQ(files[0].Timestamp().offsetFromUtc(), QDateTime::fromSecsSinceEpoch(0).offsetFromUtc());
    EXPECT_EQ(files[0].ReadAllBytes(), QByteArray("hello"));
    EXPECT_FALSE(files[1].Persisted());
    // An empty file reads as empty bytes and does not count as a failed read.
    EXPECT_EQ(files[1].ReadAllBytes(), QByteArray());
    try {
        files[2].ReadAllBytes();
        FAIL() << "a short read was taken for the whole file";
    } catch (const std::ios_base::failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("Could not read entire file."), std::string::npos);
    }

    // Deleting through the entry goes to the remote storage itself, so the same name is unknown
    // when the service is asked next.
    EXPECT_TRUE(files[0].Delete());
    EXPECT_TRUE(steam.Logged("FileDelete save/slot1.sav"));
    EXPECT_FALSE(service.FileDelete("save/slot1.sav")) << "already deleted";
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    EXPECT_TRUE(service.SteamClient().SteamRemoteStorage->GetQuota(total, available));
    EXPECT_TRUE(service.SteamClient().SteamRemoteStorage->FileWrite("new.sav", "xy", 2));
    EXPECT_TRUE(steam.Logged("FileWrite new.sav 2"));
}

TEST_F(LocalApiServiceTest, NoCloudFilesGiveAnEmptyListAndAnUnboundServiceRefuses)
{
    // Before Initialize the call throws, so a caller can tell an unbound service from an app that
    // has no files.
    EXPECT_THROW(service.GetCloudArchiveFiles(), std::logic_error);
    steam.Write(json::object());
    ASSERT_TRUE(service.Initialize(440));
    EXPECT_TRUE(service.GetCloudArchiveFiles().empty());
}

TEST(LocalTimeTest, TimesBeyondTheYear9999AreRefused)
{
    // 253402300799 is 9999-12-31 23:59:59 UTC, and one second more is the year 10000. The year is
    // checked in UTC because local time east of it is already in the next year.
    EXPECT_EQ(LocalTimeOfUnixSeconds(253402300799).toUTC().date().year(), 9999);
    EXPECT_THROW(LocalTimeOfUnixSeconds(253402300800), std::out_of_range);
}

} // namespace
