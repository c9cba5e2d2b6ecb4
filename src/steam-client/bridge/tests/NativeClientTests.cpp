// SPDX-License-Identifier: GPL-3.0-or-later
// The bridge against the fake steamclient.so: loading by full path, binding, every wrapper slot
// with its by-value result, the initialisation failures, release and the callback pump.
#include "FakeSteam.h"
#include "NestingCases.h"

#include "steam-client/bridge/HeadlessIdleWorker.h"
#include "steam-client/bridge/SteamNative.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

using namespace Veyra::SteamClient::Bridge;
using BridgeTest::FakeSteam;
using nlohmann::json;

namespace {

// Drives the client wrapper directly against the fake library: a test writes a script of answers,
// initialises a Client for an app id, calls its interfaces, and compares both the results and the
// fake's log. The loaded library and the install path resolver are static, so they are set up
// afresh for each test. Script supplies a complete set of good answers, from which the failure
// tests change one entry. The remaining tests cover the text buffers and the reading of the
// settings file.
class NativeClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test loads the library of its own Steam folder, whatever the tests before it loaded.
        Steam::ResetForTesting();
        // The resolver captures this fixture, which is why TearDown has to replace it before the
        // fixture is destroyed.
        Steam::SetInstallPathResolver([this] { return std::optional<std::string>(steam.SteamFolder().string()); });
    }
    void TearDown() override { Steam::SetInstallPathResolver({}); }

    // Returned by value, so a test can alter its copy without affecting another.
    json Script()
    {
        return json{{"steamId", 76561198000000001ULL},
                    {"ipCountry", "DE"},
                    {"serverTime", 1700000000u},
                    {"language", "german"},
                    {"apps", {{"440", {{"subscribed", true}, {"installed", true}, {"type", "game"}}}}},
                    {"intStats", {{"kills", 5}}},
                    {"floatStats", {{"accuracy", 0.5}}},
                    {"achievements", {{"ACH_WIN", {{"achieved", true}, {"unlockTime", 1600000000u}}}}}};
    }

    FakeSteam steam;
};

TEST_F(NativeClientTest, BindsAsTheAppAndCallsEverySlotWithItsResult)
{
    steam.Write(Script());
    Client client;
    client.Initialize(440);

    // Initialize sets the variable in this test process, and the fake logs the value it saw when
    // connecting. The id travels through the environment, with no steam_appid.txt left in the
    // working folder.
    EXPECT_STREQ(std::getenv("SteamAppId"), "440");
    EXPECT_TRUE(steam.Logged("ConnectToGlobalUser 1 SteamAppId=440"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "steam_appid.txt"));
    // The Steam id comes back by value (in a register) and keeps all 64 bits.
    EXPECT_EQ(client.SteamUser->GetSteamId(), 76561198000000001ULL);
    EXPECT_EQ(client.SteamUtils->GetAppId(), 440u);
    EXPECT_EQ(client.SteamUtils->GetServerRealTime(), 1700000000u);
    EXPECT_EQ(client.SteamUtils->GetIPCountry(), "DE");
    EXPECT_EQ(client.SteamApps008->GetCurrentGameLanguage(), "german");
    EXPECT_TRUE(client.SteamApps008->IsSubscribedApp(440));
    EXPECT_FALSE(client.SteamApps008->IsSubscribedApp(570));
    EXPECT_TRUE(client.SteamApps008->IsAppInstalled(440));
    // Nothing written into the buffer gives an empty text, not the last caller's text.
    EXPECT_EQ(client.SteamApps008->GetAppInstallDir(440), "");
    EXPECT_EQ(client.SteamApps001->GetAppData(440, "type"), std::optional<std::string>("game"));
    // A missing key gives no value at all, unlike the install folder above, which gives an empty
    // text.
    EXPECT_EQ(client.SteamApps001->GetAppData(440, "missing"), std::nullopt);

    std::int32_t kills = 0;
    float accuracy = 0;
    // The type of the second argument chooses between the integer and the float call, so these
    // variables must keep their exact types.
    EXPECT_TRUE(client.SteamUserStats->GetStatValue("kills", kills));
    EXPECT_TRUE(client.SteamUserStats->GetStatValue("accuracy", accuracy));
    EXPECT_EQ(kills, 5);
    EXPECT_FLOAT_EQ(accuracy, 0.5F);
    // The explicit std::int32_t and the F suffix pick the overload. 0.75 has an exact binary form,
    // so the logged text is exact as well.
    EXPECT_TRUE(client.SteamUserStats->SetStatValue("kills", std::int32_t{9}));
    EXPECT_TRUE(client.SteamUserStats->SetStatValue("accuracy", 0.75F));
    EXPECT_FALSE(client.SteamUserStats->SetStatValue("kills", 1.5F)) << "an int stat is not a float stat";
    EXPECT_TRUE(steam.Logged("SetStat kills 9"));
    EXPECT_TRUE(steam.Logged("SetStatFloat accuracy 0.75"));

    bool achieved = false;
    std::uint32_t unlocked = 0;
    EXPECT_TRUE(client.SteamUserStats->GetAchievementAndUnlockTime("ACH_WIN", achieved, unlocked));
    EXPECT_TRUE(achieved);
    EXPECT_EQ(unlocked, 1600000000u);
    // One method serves both directions: false ends up as ClearAchievement in the log and true as
    // SetAchievement.
    EXPECT_TRUE(client.SteamUserStats->SetAchievement("ACH_WIN", false));
    EXPECT_TRUE(client.SteamUserStats->SetAchievement("ACH_WIN", true));
    EXPECT_TRUE(steam.Logged("ClearAchievement ACH_WIN"));
    EXPECT_TRUE(steam.Logged("SetAchievement ACH_WIN"));
    EXPECT_TRUE(client.SteamUserStats->StoreStats());
    EXPECT_TRUE(client.SteamUserStats->ResetAllStats(true));
    EXPECT_TRUE(steam.Logged("ResetAllStats true"));
}

// Each case breaks one step and leaves the others working, so the code shows which step stopped
// it. The order is client interface, pipe, user, app check, with codes 3 to 6.
TEST_F(NativeClientTest, InitializeFailsWithTheCodeOfTheFirstFailingStep)
{
    struct Case {
        const char* name;
        json change;
        std::int64_t appId;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no client interface",
         {{"missingInterfaces", {"SteamClient018"}}},
         440,
         3,
         "failed to create ISteamClient018"},
        {"no pipe", {{"pipe", 0}}, 440, 4, "failed to create pipe"},
        {"no user", {{"user", 0}}, 440, 5, "failed to connect to global user"},
        {"another app", {{"appId", 730}}, 440, 6, "appID mismatch, appId: 440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json script = Script();
        // update replaces whole top-level keys, so a change overrides one answer and keeps the
        // rest of the script.
        script.update(c.change);
        steam.Write(script);
        // A new Client for each case keeps what a failed attempt still holds out of the next one.
        Client client;
        try {
            client.Initialize(c.appId);
            // ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "Initialize succeeded";
        } catch (const ClientInitializeException& failure) {
            EXPECT_EQ(failure.Failure, c.code);
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
}

// Id 0 means no particular app: the fake reports 730 and no mismatch is raised.
TEST_F(NativeClientTest, AppIdZeroSkipsTheAppCheckAndLeavesTheEnvironment)
{
    json script = Script();
    script["appId"] = 730;
    steam.Write(script);
    Client client;
    client.Initialize(0);
    // The variable belongs to the whole process and Initialize(440) sets it, so this check needs
    // it to be unset when the test begins.
    EXPECT_EQ(std::getenv("SteamAppId"), nullptr);
    EXPECT_EQ(client.SteamUtils->GetAppId(), 730u);
}

TEST_F(NativeClientTest, AMissingInterfaceIsAFailureOfItsOwn)
{
    json script = Script();
    script["missingInterfaces"] = {"STEAMREMOTESTORAGE_INTERFACE_VERSION012"};
    steam.Write(script);
    Client client;
    try {
        client.Initialize(440);
        FAIL() << "Initialize succeeded";
    } catch (const ClientInitializeException&) {
        FAIL() << "a missing interface has no code of its own";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("STEAMREMOTESTORAGE_INTERFACE_VERSION012"), std::string::npos);
    }
    // The interface is missed only after the pipe was opened. A caller that catches this failure
    // still has to call Dispose.
    EXPECT_EQ(client.Pipe(), 1) << "the pipe stays held until Dispose";
}

TEST_F(NativeClientTest, NoSteamFolderOrNoLibraryFailsBeforeAnythingIsLoaded)
{
    // An empty optional stands for "no Steam folder" and has a code of its own, separate from a
    // folder without a library.
    Steam::SetInstallPathResolver([] { return std::optional<std::string>(); });
    Client noFolder;
    try {
        noFolder.Initialize(440);
        FAIL();
    } catch (const ClientInitializeException& failure) {
        EXPECT_EQ(failure.Failure, ClientInitializeException::GetInstallPath);
        EXPECT_STREQ(failure.what(), "failed to get Steam install path");
    }

    const auto empty = steam.Root() / "empty-steam";
    // The folder exists but holds no library, so the failure comes from loading and not from
    // finding the path.
    std::filesystem::create_directories(empty / "linux64");
    Steam::SetInstallPathResolver([empty] { return std::optional<std::string>(empty.string()); });
    Client noLibrary;
    try {
        noLibrary.Initialize(440);
        FAIL();
    } catch (const ClientInitializeException& failure) {
        EXPECT_EQ(failure.Failure, ClientInitializeException::Load);
        EXPECT_STREQ(failure.what(), "failed to load Steam");
    }
    EXPECT_FALSE(Steam::IsLoaded());
    // The exception text is general; the path that was tried can be read only from LastLoadError.
    EXPECT_NE(Steam::LastLoadError().find("linux64"), std::string::npos);
}

TEST_F(NativeClientTest, TheUserSdkLibraryIsTriedBeforeTheSteamFolder)
{
    const auto candidates = Steam::LibraryCandidates("/opt/steam");
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], (steam.Home() / ".steam/sdk64/steamclient.so").string());
    EXPECT_EQ(candidates[1], "/opt/steam/linux64/steamclient.so");
    // A relative Steam folder adds no candidate, which leaves just the one under the home folder.
    EXPECT_EQ(Steam::LibraryCandidates("relative/steam").size(), 1u) << "never a path the loader would search";
}

TEST_F(NativeClientTest, DisposeReleasesUserAndPipeOnceAndAllowsAnotherInitialize)
{
    steam.Write(Script());
    Client unused;
    // Disposing a client that was never initialised must not call into the library at all, hence
    // the empty log.
    unused.Dispose();
    EXPECT_TRUE(steam.Log().empty());

    Client client;
    client.Initialize(440);
    client.Dispose();
    client.Dispose();
    int releases = 0;
    for (const std::string& line : steam.Log())
        releases += line.starts_with("ReleaseUser") || line.starts_with("ReleaseSteamPipe");
    // One ReleaseUser and one ReleaseSteamPipe make 2. A second Dispose that released again would
    // make 4; the handles are set to 0 so that it does not.
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(client.Pipe(), 0);
    EXPECT_EQ(client.User(), 0);
    // The same object can be used again after Dispose and gets a fresh pipe.
    client.Initialize(440);
    EXPECT_EQ(client.Pipe(), 1);
}

TEST_F(NativeClientTest, CallbacksReachTheirHandlersAndUnknownMessagesAreFreed)
{
    json script = Script();
    // Two messages wait from the start: 9999 has no handler, and 1101 is the stats reply that the
    // handler below is registered for.
    script["callbacks"] = {{{"id", 9999}}, {{"id", 1101}, {"gameId", 440}, {"result", 1}}};
    steam.Write(script);
    Client client;
    client.Initialize(440);
    std::vector<std::pair<std::uint64_t, std::int32_t>> seen;
    client.CreateAndRegisterCallback(UserStatsReceivedId).AddHandler([&](const UserStatsPayload& payload) {
        seen.emplace_back(payload.GameId, payload.Result);
        // The outer message is still being handled here, so a nested pump must not fetch or free
        // another one.
        client.RunCallbacks(false); // a handler calling back in returns at once
    });
    // With true the handler is left out, yet both messages are taken from the queue and freed. One
    // left unfreed would block those behind it.
    client.RunCallbacks(true);
    EXPECT_TRUE(seen.empty()) << "server callbacks only";
    EXPECT_TRUE(steam.Logged("FreeLastCallback 1 9999"));
    EXPECT_TRUE(steam.Logged("FreeLastCallback 1 1101"));

    // The first 1101 is used up, so a new request is needed to give the handler something to see.
    client.SteamUserStats->RequestCurrentStats();
    client.RunCallbacks(false);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::uint64_t{440}, 1));
    client.RunCallbacks(false); // nothing pending: returns at once
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(NativeClientTest, AThrowingHandlerDoesNotStopCallbacksForGood)
{
    steam.Write(Script());
    Client client;
    client.Initialize(440);
    int calls = 0;
    client.CreateAndRegisterCallback(UserStatsStoredId).AddHandler([&](const UserStatsPayload&) {
        if (++calls == 1)
            throw std::runtime_error("handler failed");
    });
    client.SteamUserStats->StoreStats();
    // The exception passes through to the caller of RunCallbacks and is not swallowed.
    EXPECT_THROW(client.RunCallbacks(false), std::runtime_error);
    EXPECT_TRUE(steam.Logged("FreeLastCallback 1 1102")) << "the message is freed on the way out";
    client.SteamUserStats->StoreStats();
    // RunCallbacks turns away nested calls. If the throw left it marked as running, this call
    // would return at once and the count would stay at 1.
    client.RunCallbacks(false);
    EXPECT_EQ(calls, 2);
}

TEST(NativeStringsTest, BoundedReadsStopAtTheBoundOrTheFirstNul)
{
    // There is no terminator after 'c', so a read from there is valid only with a bound.
    const char text[] = {'a', 'b', '\0', 'c'};
    EXPECT_EQ(NativeStrings::PointerToString(nullptr), std::nullopt);
    EXPECT_EQ(NativeStrings::PointerToString(nullptr, 4), std::nullopt);
    EXPECT_EQ(NativeStrings::PointerToString(text, 4), "ab");
    EXPECT_EQ(NativeStrings::PointerToString(text + 3, 1), "c") << "no NUL within the bound";
    // A bound of 0 gives an empty text, while a null pointer gives no value even when a bound is
    // passed.
    EXPECT_EQ(NativeStrings::PointerToString(text, 0), "");

    // The buffers are reused in turn: a pointer is good only until four more have been taken. The
    // fifth call returns the first buffer with its first byte cleared, so the old 'x' text cannot
    // be read as a new result.
    char* first = Helpers::TakeMemory();
    std::memset(first, 'x', Helpers::MemorySize); // no NUL at all
    EXPECT_EQ(Helpers::MemoryToString(first).size(), Helpers::MemorySize);
    char* buffers[4] = {first, Helpers::TakeMemory(), Helpers::TakeMemory(), Helpers::TakeMemory()};
    EXPECT_EQ(Helpers::TakeMemory(), buffers[0]) << "a ring of four";
    EXPECT_EQ(buffers[0][0], '\0');
}

TEST(IdleWorkerSettings, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // The nesting sits in a member no reader uses. The file is one a person may edit, so comments
    // are skipped.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("lumora-idle-settings-" + std::to_string(::getpid()) + ".json"))
            .string();
    for (const auto& c : LumoraTest::NestingCases) {
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before it is read back.
        std::ofstream(path, std::ios::trunc) << "// settings\n{\"SteamSettings\":{\"SteamProgramPath\":\"/s/steam\"},"
                                             << "\"Extra\":" << LumoraTest::NestedLists(c.levels) << "}";
        if (c.read) {
            // Nesting within the limit must not disturb the wanted value, although it sits in a
            // member that is skipped.
            EXPECT_EQ(HeadlessIdleWorker::ReadConfiguredSteamProgramPath({path}), "/s/steam") << c.levels;
        } else {
            try {
                HeadlessIdleWorker::ReadConfiguredSteamProgramPath({path});
                ADD_FAILURE() << c.levels;
            } catch (const std::runtime_error& e) {
                // Too deep a file is reported as invalid JSON, not as a missing setting, and must
                // not exhaust the stack.
                EXPECT_NE(std::string(e.what()).find("is not valid JSON"), std::string::npos) << e.what();
            }
        }
    }
    std::filesystem::remove(path);
}

} // namespace
